// Asks a top-level window to close the way a window manager does: a
// WM_DELETE_WINDOW client message. Usage: x11_close_window <window title>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Searches depth first and returns 0 when nothing matches or the query fails. It has to recurse
// because a window manager may put a client's window inside a frame, so it need not be a direct
// child of the root.
Window find_by_name(Display* display, Window root, const char* name) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* window_name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &window_name) && window_name != nullptr) {
            // Only a viewable window counts, so a hidden one with the same title is passed over.
            if (std::strcmp(window_name, name) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(window_name);
        }
        if (found == 0) {
            found = find_by_name(display, children[i], name);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window title>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    Window window = find_by_name(display, DefaultRootWindow(display), argv[1]);
    // Status 1 means no such window; status 2 means wrong usage or no display.
    if (window == 0) {
        std::fprintf(stderr, "no mapped window named %s\n", argv[1]);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs: first the protocol atom, then the timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; the flush sends it out.
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}
