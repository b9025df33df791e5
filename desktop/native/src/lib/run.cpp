#include "lib/run.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/panic.h"
#include "core/timings.h"
#include "gtk/application.h"
#include "gtk/single_instance.h"
#include "lib/commands.h"
#include "lib/embedded_assets.h"
#include "lib/facilities.h"
#include "lib/generated_context.h"
#include "lib/second_instance.h"
#include "lib/setup.h"
#include "lib/termination_handler.h"
#include "lib/window_hooks.h"
#include "sidecar/app_state.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib {
namespace {

constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Ends the process without running static destructors, which could race
// threads that are still running (the GUI, task workers, "ctrl-c").
[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

[[noreturn]] void exit_with_report(const std::string& text) {
    webshell::print_error_line(text);
    end_process(101);
}

struct ContextThread {
    std::shared_ptr<const webshell::AssetProvider> assets;
    std::optional<webshell::GeneratedContext> result;
};

void* context_thread_body(void* data) {
    auto* job = static_cast<ContextThread*>(data);
    webshell::set_current_thread_name("generate-context");
    webshell::run_catching_panics([job] { job->result = generate_context(job->assets); });
    return nullptr;
}

// Builds the compiled-in record on a thread with an 8 MiB stack and waits for it.
webshell::GeneratedContext build_context_on_big_stack(std::shared_ptr<const webshell::AssetProvider> assets) {
    ContextThread job{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, context_thread_body, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        exit_with_report(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    }
    pthread_join(thread, nullptr);
    if (!job.result) {
        exit_with_report("the generated configuration failed during creation");
    }
    return std::move(*job.result);
}

#ifdef TARNWICK_TEST_BUILD
void load_test_timings() {
    if (const char* spec = std::getenv("TARNWICK_TEST_TIMINGS"); spec != nullptr) {
        if (!webshell::Timings::shared().load_overrides(spec)) {
            exit_with_report("TARNWICK_TEST_TIMINGS is malformed");
        }
    }
}
#endif

}  // namespace

void run(int argc, char** argv) {
    webshell::install_terminate_reporter();
#ifdef TARNWICK_TEST_BUILD
    load_test_timings();
#endif
    // 1. The one backend state.
    sidecar::SharedAppState app_state = sidecar::make_shared_app_state();

    // 2. SIGINT, SIGTERM and SIGHUP.
    if (auto installed = install_termination_handler(app_state); !installed) {
        exit_with_report("Error setting Ctrl-C handler: " + installed.error().message);
    }

    // 3, 4. The builder and its registrations, in the order the facilities start.
    webshell::AppBuilder builder(argc, argv);
    builder.facility(std::make_shared<webshell::SingleInstanceFacility>(on_second_instance))
        .manage<sidecar::AppStateMutex>(app_state)
        .manage<updates::UpdateState>(std::make_shared<updates::UpdateState>());
    register_facilities(builder);
    builder.invoke_handler(dispatch_command)
        .setup([state = app_state](const webshell::AppHandle& app) mutable {
            // The hook owns the handle and releases it when set-up returns.
            auto owned = std::move(state);
            return setup_app(app, std::move(owned));
        })
        .on_window_event(on_window_event);
    app_state.reset();

    // 5, 6. The compiled-in configuration.
    webshell::GeneratedContext context = build_context_on_big_stack(embedded_assets());

    // 7. Build: the single-instance facility first.
    auto app = builder.build(std::move(context));
    if (!app) {
        exit_with_report("error while building the application: " + app.error().message);
    }

    // 8. The run loop owns the main thread from here on.
    int status = (*app)->run(on_run_event);
    end_process(status);
}

}  // namespace tarnwick_desktop_lib
