#pragma once
// Posting work to the thread that runs the GLib main loop. Posting never
// blocks and never runs the work inline, even when called on the main thread.
#include <functional>

namespace webshell {

void post_to_main(std::function<void()> work);

// Records the calling thread as the main thread (done once by the shell).
void mark_main_thread();
bool on_main_thread();

}  // namespace webshell
