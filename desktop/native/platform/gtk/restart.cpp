#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "application.h"
#include "core/console.h"

namespace webshell {

// Runs after the loop has ended and the exit hooks have run. The bus name is
// released first so the new process becomes the primary instance instead of
// handing its arguments to us.
void ShellApp::exec_restart() {
    // Once the loop has ended the application may already be unregistered
    // (and its name gone with it); asking for its connection then is an error.
    GDBusConnection* bus = g_application_get_is_registered(G_APPLICATION(gtk_app_))
                               ? g_application_get_dbus_connection(G_APPLICATION(gtk_app_))
                               : nullptr;
    if (bus != nullptr) {
        const char* id = g_application_get_application_id(G_APPLICATION(gtk_app_));
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id),
                                                      nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }

    // The image file replaces itself on update, so it is started by its own
    // path; otherwise the path recorded at start-up, never /proc/self/exe
    // (which names the old, possibly deleted file).
    std::string program = executable_.string();
    if (auto image = paths().environment().get_non_empty("APPIMAGE")) {
        program = *image;
    }
    std::vector<char*> argv;
    for (auto& arg : restart_args_) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(program.c_str(), argv.data());
    print_error_line("[ERROR] Failed to restart " + program + ": " + std::strerror(errno));
}

}  // namespace webshell
