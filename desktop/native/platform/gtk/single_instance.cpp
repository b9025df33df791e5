#include "single_instance.h"

#include <unistd.h>

#include <cstdio>

namespace webshell {

Status SingleInstanceFacility::initialize(ShellApp& app) {
    GApplication* gapp = G_APPLICATION(app.gtk_application());
    GError* error = nullptr;
    if (!g_application_register(gapp, nullptr, &error)) {
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        return fail("could not register on the session bus: " + message);
    }
    if (g_application_get_is_remote(gapp)) {
        // Sends our command line to the running instance and waits for its answer:
        // 0 once it took the hand-over, not 0 when it could not be reached (it may
        // be ending just now), so a failed hand-over is not reported as success.
        const int status = g_application_run(gapp, app.launch_argc(), app.launch_argv());
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    app.set_second_instance_hook(on_second_instance_);
    return ok();
}

}  // namespace webshell
