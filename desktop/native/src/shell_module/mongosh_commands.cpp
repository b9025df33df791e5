/*
 * Connects the front-end's three calls to the install, status and uninstall code. Each outcome
 * goes through answer, which resolves with the serialized status or rejects with the error text,
 * so the commands reply in the same form.
 */
#include "shell_module/mongosh_commands.h"

#include <fstream>
#include <sstream>

#include "shell_module/mongosh_install.h"
#include "shell_module/mongosh_status.h"
#include "shell_module/mongosh_uninstall.h"
#include "shell_module/mongosh_urls_json.h"

namespace tarnwick_desktop_lib::shell_module {

namespace {

void answer(const webshell::InvokeResponder& responder, const webshell::Result<BinaryStatus>& result) {
    if (result) {
        responder.resolve(serialize_binary_status(*result));
    } else {
        responder.reject(result.error().message);
    }
}

// The archive list: the compiled-in one; builds made for tests may name a
// file of their own so that no test reaches the vendor's host.
std::string urls_document(const webshell::App& app) {
#ifdef TARNWICK_TEST_BUILD
    // A named file that cannot be opened gives an empty document, not the compiled-in list.
    if (auto file = app.paths().environment().get_non_empty("TARNWICK_TEST_MONGOSH_URLS_FILE")) {
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
#else
    (void)app;
#endif
    return std::string(MONGOSH_URLS_JSON);
}

}  // namespace

void download_mongosh_binary(webshell::Invoke call) {
    answer(call.responder, install_mongosh(*call.app, urls_document(*call.app)));
}

void check_mongosh_binary(webshell::Invoke call) { answer(call.responder, mongosh_binary_status(*call.app)); }

void uninstall_mongosh_binary(webshell::Invoke call) {
    // The result arrives through a callback, so the lambda keeps its own copy of the responder
    // rather than a reference to call, which ends with this function.
    uninstall_mongosh(call.app, [responder = call.responder](const webshell::Result<BinaryStatus>& result) {
        answer(responder, result);
    });
}

}  // namespace tarnwick_desktop_lib::shell_module
