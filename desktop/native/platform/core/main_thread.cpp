#include "main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "panic.h"

namespace webshell {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_posted(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    // A fault in main-thread work ends the process, as an unhandled fault on the main thread does.
    run_or_exit_101(*work);
    return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> work) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), delete_posted);
}

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

}  // namespace webshell
