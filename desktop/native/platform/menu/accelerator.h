#pragma once
// Accelerator texts such as "CmdOrCtrl+," or "Ctrl+Shift+S", turned into
// GTK's accelerator form ("<Primary>comma").
#include <string>
#include <string_view>

#include "core/error.h"

namespace webshell {

Result<std::string> gtk_accelerator_from_text(std::string_view text);

}  // namespace webshell
