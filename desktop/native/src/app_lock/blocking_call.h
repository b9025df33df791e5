#pragma once
// Runs a piece of blocking work on the runtime's blocking pool and waits for
// its result. A worker that ends abnormally is reported to the panic hook and
// answered with the caller's fixed sentence.
#include <string>
#include <type_traits>

#include "core/error.h"
#include "core/panic.h"
#include "core/task_runtime.h"

namespace tarnwick_desktop_lib::app_lock {

template <class F>
auto wait_for_blocking(F work, const char* worker_lost_text) -> std::invoke_result_t<F> {
    using Result = std::invoke_result_t<F>;
    // The worker reports its own panic and answers with the sentence, so no
    // exception object crosses threads: a caught exception is freed by whichever
    // thread drops it last, behind a reference count the thread checker cannot
    // see, and the report names the worker's thread and the stack of its throw.
    auto guarded = [work = std::move(work), worker_lost_text]() mutable -> Result {
        try {
            return work();
        } catch (...) {
            webshell::report_panic(webshell::panic_info_from_current_exception());
            return webshell::fail(worker_lost_text);
        }
    };
    auto future = webshell::TaskRuntime::shared().spawn_blocking(std::move(guarded));
    try {
        return future.get();
    } catch (...) {
        // The job never ran (its promise was broken).
        webshell::report_panic(webshell::panic_info_from_current_exception());
        return webshell::fail(worker_lost_text);
    }
}

}  // namespace tarnwick_desktop_lib::app_lock
