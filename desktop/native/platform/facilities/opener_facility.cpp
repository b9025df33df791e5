/*
 * Opens URLs in the desktop's default program and shows files in the file manager, after the
 * matching policy has admitted them. Both jobs are asynchronous: a PendingCall on the heap carries
 * the call to the GIO callback, which frees it and answers. Links from open_external take the same
 * route as page calls, with a responder that logs instead of answering a page. initialize has to
 * run first, since a missing policy refuses everything.
 */
#include "facilities/opener_facility.h"

#include <gio/gio.h>

#include <filesystem>

#include "core/console.h"

namespace webshell {
namespace {

// Keeps the call alive until the callback runs; subject is the text that failure messages name.
struct PendingCall {
    Invoke call;
    std::string subject;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    // On failure GIO fills error, which is freed below after its message has been copied into
    // text.
    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
        pending->call.responder.resolve(nullptr);
        return;
    }
    std::string text = "Failed to open " + pending->subject + ": " + (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    pending->call.responder.reject(text);
}

// Ownership passes to launched through the released pointer, so each launch must end in exactly
// one run of that callback.
void launch(const std::string& uri, std::unique_ptr<PendingCall> pending) {
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, launched, pending.release());
}

void revealed(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // The reply carries nothing the page needs. Getting one at all means success, but it still has
    // to be released.
    if (reply != nullptr) {
        g_variant_unref(reply);
        pending->call.responder.resolve(nullptr);
        return;
    }
    std::string text = "Failed to reveal " + pending->subject + " in the file manager: " +
                       (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    pending->call.responder.reject(text);
}

void open_url(Invoke& call, const std::shared_ptr<UrlAccessPolicy>& policy) {
    auto url = decode_string_arg(call, "url");
    if (!url) {
        call.responder.reject(url.error().message);
        return;
    }
    auto admitted = policy ? policy->admit(*url) : Result<std::string>(fail("The URL " + *url + " is not allowed to be opened"));
    if (!admitted) {
        call.responder.reject(admitted.error().message);
        return;
    }
    // What is launched is the policy's admitted form, while messages keep the page's own text. The
    // call is moved away here, so every early rejection has to come before this line.
    launch(*admitted, std::make_unique<PendingCall>(PendingCall{std::move(call), *url}));
}

void reveal_item_in_dir(Invoke& call, const std::shared_ptr<PathAccessPolicy>& policy) {
    auto path_text = decode_string_arg(call, "path");
    if (!path_text) {
        call.responder.reject(path_text.error().message);
        return;
    }
    // This check must stay ahead of the existence test below, or the different messages would tell
    // a page which files exist outside its scope.
    auto admitted = policy ? policy->admit(*path_text) : Result<std::filesystem::path>(fail(path_refused_message(*path_text)));
    if (!admitted) {
        call.responder.reject(admitted.error().message);
        return;
    }
    std::error_code error;
    const std::filesystem::path& path = *admitted;
    // The error_code overload does not throw. A path that cannot be examined, for example for lack
    // of permission, is reported as not existing.
    if (!std::filesystem::exists(path, error)) {
        call.responder.reject("Failed to reveal " + *path_text + " in the file manager: the file does not exist");
        return;
    }
    GError* bus_error = nullptr;
    // This waits for the session bus on the calling thread; only the method call further down is
    // asynchronous.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error);
    if (bus == nullptr) {
        std::string text = "Failed to reveal " + *path_text + " in the file manager: " + bus_error->message;
        g_clear_error(&bus_error);
        call.responder.reject(text);
        return;
    }
    // The file manager expects URIs. Normalising first turns /a/b/../c into /a/c, by text alone
    // and without following links.
    char* uri = g_filename_to_uri(path.lexically_normal().c_str(), nullptr, nullptr);
    const char* uris[] = {uri, nullptr};
    // The format "^as" copies a null-terminated array of C strings into the message. The call
    // waits at most 10000 ms; after that revealed gets a timeout error and rejects.
    g_dbus_connection_call(bus, kFileManagerBusName, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                           "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                           nullptr, revealed, new PendingCall{std::move(call), *path_text});
    // The message has its own copy of the string, and the pending call keeps the connection alive,
    // so both can be released now.
    g_free(uri);
    g_object_unref(bus);
}

}  // namespace

Status OpenerFacility::initialize(ShellApp& app) {
    // Two separate policies: this one decides on URLs, the next one on the paths to reveal.
    policy_ = policy_source_ ? policy_source_(app) : nullptr;
    path_policy_ = path_policy_source_ ? path_policy_source_(app) : nullptr;
    return ok();
}

bool OpenerFacility::handle_command(std::string_view command, Invoke& call) {
    if (command == "open_url") {
        open_url(call, policy_);
        return true;
    }
    if (command == "reveal_item_in_dir") {
        reveal_item_in_dir(call, path_policy_);
        return true;
    }
    return false;
}

void OpenerFacility::open_external(std::string_view url) {
    auto admitted = policy_ ? policy_->admit(url) : Result<std::string>(fail("no opener scope"));
    if (!admitted) {
        print_line("[WARN] Not opening " + std::string(url) + " outside Tarnwick: " + admitted.error().message);
        return;
    }
    // No page waits for this result, so success stays silent and a failure becomes one warning
    // line. The subject is captured by value because the callback runs after url may be gone.
    InvokeResponder logger([subject = std::string(url)](bool success, const Json& value) {
        if (!success) {
            print_line("[WARN] " + (value.is_string() ? value.get<std::string>() : "Failed to open " + subject));
        }
    });
    // Wraps the logger in a made-up call so that launch and launched need no second variant.
    // Nothing on that route reads its empty label or null app.
    launch(*admitted, std::make_unique<PendingCall>(PendingCall{Invoke{.command = "open_external",
                                                                       .args = Json::object(),
                                                                       .window_label = "",
                                                                       .app = nullptr,
                                                                       .responder = logger},
                                                                *admitted}));
}

}  // namespace webshell
