#pragma once
// WebDriver support for end-to-end tests. Compiled only into test builds; in
// a shipped build automation_mode() is false and enable_automation does nothing.
#include <webkit2/webkit2.h>

namespace webshell {
class ShellApp;
}

namespace webshell::bridge {

// A test build started by a WebDriver (which sets WEBKIT_INSPECTOR_SERVER).
bool automation_mode(const ShellApp& app);

// Lets the driver's session drive the window "main".
void enable_automation(ShellApp& app, WebKitWebContext* context);

}  // namespace webshell::bridge
