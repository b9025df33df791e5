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
    auto future = webshell::TaskRuntime::shared().spawn_blocking(std::move(work));
    try {
        return future.get();
    } catch (...) {
        webshell::report_panic(webshell::panic_info_from_current_exception());
        return webshell::fail(worker_lost_text);
    }
}

}  // namespace tarnwick_desktop_lib::app_lock
