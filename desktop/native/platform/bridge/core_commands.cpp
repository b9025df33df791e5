/*
 * Answers the page's calls to the app, event and window facilities. handle_core_command picks the
 * branch by facility and command; the two event commands first decode their arguments through
 * helpers that return an error value, and that error's text becomes the rejection. A true result
 * means the call has been answered, by success or by rejection, while false means nothing was sent
 * and the caller still has to answer.
 */
#include "bridge/core_commands.h"

namespace webshell::bridge {
namespace {

Result<std::string> event_name_arg(const Invoke& call) {
    auto name = decode_string_arg(call, "event");
    if (!name) {
        return name;
    }
    if (!EventHub::is_valid_event_name(*name)) {
        return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return name;
}

Result<int64_t> integer_arg(const Invoke& call, std::string_view key) {
    auto found = find_arg(call, key);
    if (!found) {
        return fail(found.error().message);
    }
    // Only a JSON integer passes: 3 is accepted, while 3.0 is stored as a floating-point number
    // and is rejected like a string.
    if (!(*found)->is_number_integer()) {
        return fail(invalid_args_message(key, call.command,
                                         std::string("invalid type: ") + (*found)->type_name() + ", expected an integer"));
    }
    return (*found)->get<int64_t>();
}

void listen(Invoke& call, CorePage& page) {
    auto event = event_name_arg(call);
    if (!event) {
        call.responder.reject(event.error().message);
        return;
    }
    auto handler = integer_arg(call, "handler");
    if (!handler) {
        call.responder.reject(handler.error().message);
        return;
    }
    // Both arguments have been decoded by now, so a rejected call never changes the listener
    // count. The handler number goes back as the answer.
    page.events.listen(*event);
    call.responder.resolve(*handler);
}

void unlisten(Invoke& call, CorePage& page) {
    auto event = event_name_arg(call);
    if (!event) {
        call.responder.reject(event.error().message);
        return;
    }
    auto id = integer_arg(call, "eventId");
    if (!id) {
        call.responder.reject(id.error().message);
        return;
    }
    // The channel counts listeners by event name, so the name alone decides which count drops;
    // eventId is only checked for being an integer.
    page.events.unlisten(*event);
    call.responder.resolve(nullptr);
}

}  // namespace

bool handle_core_command(std::string_view facility, std::string_view command, Invoke& call, CorePage& page) {
    const GeneratedContext& context = page.app.context();
    if (facility == "app") {
        if (command == "version") {
            call.responder.resolve(context.package.version.to_string());
        } else if (command == "name") {
            call.responder.resolve(context.config.product_name);
        } else if (command == "identifier") {
            call.responder.resolve(context.config.identifier);
        } else {
            return false;
        }
        return true;
    }
    if (facility == "event") {
        if (command == "listen") {
            listen(call, page);
        } else if (command == "unlisten") {
            unlisten(call, page);
        } else {
            return false;
        }
        return true;
    }
    if (facility == "window" && command == "close") {
        // The answer goes out before the window closes, while the page that waits for it still
        // exists. Without a close_window callback the call still succeeds.
        call.responder.resolve(nullptr);
        if (page.close_window) {
            page.close_window();
        }
        return true;
    }
    return false;
}

}  // namespace webshell::bridge
