#pragma once
// The three secret commands, each behind the unlock gate.
#include "core/invoke.h"

namespace tarnwick_desktop_lib::secure_storage {

void secret_get(webshell::Invoke call);
void secret_set(webshell::Invoke call);
void secret_delete(webshell::Invoke call);

}  // namespace tarnwick_desktop_lib::secure_storage
