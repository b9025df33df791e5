// Every command the front-end may call, grouped by the module that answers it.
// A module declares its bodies in its own group, so the groups stay apart.
#include "lib/command_table.h"

using webshell::Invoke;
using Kind = tarnwick_desktop_lib::CommandKind;

// --- lib: the core's own commands
namespace tarnwick_desktop_lib::lib_commands {
void get_app_version(Invoke call);
void show_main_window(Invoke call);
void close_tab_command(Invoke call);
void log_to_native(Invoke call);
}  // namespace tarnwick_desktop_lib::lib_commands

// --- backend_module: the backend supervisor
namespace tarnwick_desktop_lib::backend_module {
}  // namespace tarnwick_desktop_lib::backend_module

// --- secure_storage and app_lock
namespace tarnwick_desktop_lib::secure_storage {
}  // namespace tarnwick_desktop_lib::secure_storage
namespace tarnwick_desktop_lib::app_lock {
}  // namespace tarnwick_desktop_lib::app_lock

// --- local_data
namespace tarnwick_desktop_lib::local_data {
}  // namespace tarnwick_desktop_lib::local_data

// --- shell_module: mongosh
namespace tarnwick_desktop_lib::shell_module {
void download_mongosh_binary(Invoke call);
void check_mongosh_binary(Invoke call);
void uninstall_mongosh_binary(Invoke call);
}  // namespace tarnwick_desktop_lib::shell_module

// --- updates
namespace tarnwick_desktop_lib::updates {
void check_for_update(webshell::Invoke call);
void install_update(webshell::Invoke call);
void desktop_update_status(webshell::Invoke call);
void desktop_update_channel(webshell::Invoke call);
void desktop_update_last_check(webshell::Invoke call);
}  // namespace tarnwick_desktop_lib::updates

namespace tarnwick_desktop_lib {
namespace {

constexpr CommandEntry kCommands[] = {
    // lib
    {"get_app_version", Kind::Inline, lib_commands::get_app_version},
    {"show_main_window", Kind::Inline, lib_commands::show_main_window},
    {"close_tab_command", Kind::Inline, lib_commands::close_tab_command},
    {"log_to_native", Kind::Inline, lib_commands::log_to_native},

    // backend_module
    {"get_port", Kind::Inline, nullptr},
    {"check_backend_binary", Kind::Asynchronous, nullptr},
    {"terminate_backend", Kind::Synchronous, nullptr},
    {"restart_backend", Kind::Synchronous, nullptr},

    // secure_storage
    {"secret_get", Kind::Asynchronous, nullptr},
    {"secret_set", Kind::Asynchronous, nullptr},
    {"secret_delete", Kind::Asynchronous, nullptr},

    // app_lock
    {"app_lock_status", Kind::Asynchronous, nullptr},
    {"app_lock_enable", Kind::Asynchronous, nullptr},
    {"app_lock_disable", Kind::Asynchronous, nullptr},
    {"app_lock_change", Kind::Asynchronous, nullptr},
    {"app_lock_unlock", Kind::Asynchronous, nullptr},

    // local_data
    {"reset_local_data", Kind::Asynchronous, nullptr},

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

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tarnwick_desktop_lib
