// Every command the front-end may call, grouped by the module that answers it.
// A module declares its bodies in its own group, so the groups stay apart.
#include "lib/command_table.h"

using webshell::Invoke;
using Kind = tarnwick_desktop_lib::CommandKind;

// --- lib: the core's own commands
namespace tarnwick_desktop_lib::lib_commands {
// The parameter list must match the definition: a different one would declare another overload,
// and the table's pointer to it would fail to link.
void get_app_version(Invoke call);
// Works on the window itself, so its Inline kind matters: as Asynchronous it would show and focus
// the window from a runtime task instead of the main thread.
void show_main_window(Invoke call);
void close_tab_command(Invoke call);
// Inline, so a line is printed before the next command delivered on that thread runs, and log
// lines keep their order.
void log_to_native(Invoke call);
}  // namespace tarnwick_desktop_lib::lib_commands

// --- backend_module: the backend supervisor
namespace tarnwick_desktop_lib::backend_module {
void get_port(Invoke call);
void get_backend_secret(Invoke call);
void check_backend_binary(Invoke call);
// Synchronous bodies are called directly by the dispatcher, so the delivering thread is held until
// the body returns.
void terminate_backend(Invoke call);
void restart_backend(Invoke call);
}  // namespace tarnwick_desktop_lib::backend_module

// --- secure_storage and app_lock
namespace tarnwick_desktop_lib::secure_storage {
// Each call becomes a task of its own and the dispatcher puts no order between them. A caller that
// needs a secret_get to see an earlier secret_set must wait for the answer to the set.
void secret_get(Invoke call);
void secret_set(Invoke call);
void secret_delete(Invoke call);
}  // namespace tarnwick_desktop_lib::secure_storage
namespace tarnwick_desktop_lib::app_lock {
void app_lock_status(Invoke call);
void app_lock_enable(Invoke call);
void app_lock_disable(Invoke call);
void app_lock_change(Invoke call);
void app_lock_unlock(Invoke call);
}  // namespace tarnwick_desktop_lib::app_lock

// --- local_data
namespace tarnwick_desktop_lib::local_data {
void reset_local_data(Invoke call);
}  // namespace tarnwick_desktop_lib::local_data

// --- shell_module: mongosh
namespace tarnwick_desktop_lib::shell_module {
// The call is moved into the task, so its responder outlives the dispatcher's return and the
// answer can come much later.
void download_mongosh_binary(Invoke call);
void check_mongosh_binary(Invoke call);
void uninstall_mongosh_binary(Invoke call);
}  // namespace tarnwick_desktop_lib::shell_module

// --- updates
namespace tarnwick_desktop_lib::updates {
void check_for_update(webshell::Invoke call);
void install_update(webshell::Invoke call);
// This and the next two are Inline, unlike the check and the install, so they must not block: the
// main thread waits for them.
void desktop_update_status(webshell::Invoke call);
void desktop_update_channel(webshell::Invoke call);
void desktop_update_last_check(webshell::Invoke call);
}  // namespace tarnwick_desktop_lib::updates

namespace tarnwick_desktop_lib {
namespace {

// find_command scans this in order and takes the first equal name, so a duplicate further down
// would never run. It refuses names outside 8 to 25 bytes before comparing: "get_port" has 8 and
// "desktop_update_last_check" has 25, so a shorter or longer name also needs the limits in
// commands.cpp changed.
constexpr CommandEntry kCommands[] = {
    // lib
    {"get_app_version", Kind::Inline, lib_commands::get_app_version},
    {"show_main_window", Kind::Inline, lib_commands::show_main_window},
    {"close_tab_command", Kind::Inline, lib_commands::close_tab_command},
    {"log_to_native", Kind::Inline, lib_commands::log_to_native},

    // backend_module
    {"get_port", Kind::Inline, backend_module::get_port},
    {"get_backend_secret", Kind::Inline, backend_module::get_backend_secret},
    {"check_backend_binary", Kind::Asynchronous, backend_module::check_backend_binary},
    {"terminate_backend", Kind::Synchronous, backend_module::terminate_backend},
    {"restart_backend", Kind::Synchronous, backend_module::restart_backend},

    // secure_storage
    {"secret_get", Kind::Asynchronous, &secure_storage::secret_get},
    {"secret_set", Kind::Asynchronous, &secure_storage::secret_set},
    {"secret_delete", Kind::Asynchronous, &secure_storage::secret_delete},

    // app_lock
    {"app_lock_status", Kind::Asynchronous, &app_lock::app_lock_status},
    {"app_lock_enable", Kind::Asynchronous, &app_lock::app_lock_enable},
    {"app_lock_disable", Kind::Asynchronous, &app_lock::app_lock_disable},
    {"app_lock_change", Kind::Asynchronous, &app_lock::app_lock_change},
    {"app_lock_unlock", Kind::Asynchronous, &app_lock::app_lock_unlock},

    // local_data
    {"reset_local_data", Kind::Asynchronous, local_data::reset_local_data},

    // shell_module
    {"download_mongosh_binary", Kind::Asynchronous, shell_module::download_mongosh_binary},
    {"check_mongosh_binary", Kind::Asynchronous, shell_module::check_mongosh_binary},
    {"uninstall_mongosh_binary", Kind::Asynchronous, shell_module::uninstall_mongosh_binary},

    // updates
    {"check_for_update", Kind::Asynchronous, updates::check_for_update},
    {"install_update", Kind::Asynchronous, updates::install_update},
    {"desktop_update_status", Kind::Inline, updates::desktop_update_status},
    {"desktop_update_channel", Kind::Inline, updates::desktop_update_channel},
    {"desktop_update_last_check", Kind::Inline, updates::desktop_update_last_check},
};

}  // namespace

// The span views an array with static storage, so entry pointers and names taken from it stay
// valid for the whole run.
std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tarnwick_desktop_lib
