/*
 * Builds the surroundings of an update test: an old image on disk, a new one on the local HTTPS
 * server, and an app whose environment and fake package state decide the kind of install. A test
 * calls make_app first, then chooses what the server answers, then runs a command through invoke.
 * Routes can be replaced between checks to change the answer within one test.
 */
#include "updates/update_fixture.h"

#include <sys/stat.h>

#include "apt_update/package_index.h"
#include "core/timings.h"
#include "updates/update_state.h"

namespace tarnwick_desktop_lib::updates {

void UpdateFixture::SetUp() {
    image = image_dir.path() / "Tarnwick.AppImage";
    update_test::write_file(image, "old image");
    ::chmod(image.c_str(), 0755);
    // At 200,009 bytes the download is large enough for the install test to expect more than one
    // progress event.
    new_image = std::string(200000, 'n') + "new image";
    update_test::write_file(server.dir() / "new.AppImage", new_image);
}

// The timings are shared by the whole process, so an override left behind would change the delays
// of later tests.
void UpdateFixture::TearDown() { webshell::Timings::shared().clear_overrides(); }

std::shared_ptr<update_test::RecordingApp> UpdateFixture::make_app(Install kind, bool test_endpoint) {
    // The updater fills in the placeholders; for version 1.2.20 on 64-bit Linux the path becomes
    // kCheckPath, where the offers are served.
    const std::string served = server.origin() + "/v1/update/{{target}}/{{arch}}/{{current_version}}";
    webshell::Environment env = update_test::test_environment(fakes.bin(), server.ca_file());
    if (test_endpoint) {
        env = env.with("TARNWICK_TEST_UPDATE_ENDPOINT", served);
    }
    if (kind == Install::Image) {
        env = env.with("APPIMAGE", image.string());
    }
    if (kind == Install::Debian) {
        fakes.set_package("ii ", "1.2.20");
    }
    webshell::Json settings = {
        {"endpoints", {test_endpoint ? "https://updates.invalid/v1/update/{{target}}/{{arch}}/{{current_version}}" : served}},
        {"pubkey", trusted.pubkey_setting()}};
    app = update_test::RecordingApp::make(env, settings);
    // A fresh state for each app means that no offer carries over.
    app->state().manage<UpdateState>(std::make_shared<UpdateState>());
    return app;
}

// The responder shares ownership of the reply, so it may outlive this call. The caller gets a
// snapshot: a command that hasn't answered by its return shows answered as false.
CommandReply UpdateFixture::invoke(void (*body)(webshell::Invoke), const std::string& name) {
    auto reply = std::make_shared<CommandReply>();
    webshell::InvokeResponder responder([reply](bool success, const webshell::Json& value) {
        reply->answered = true;
        reply->success = success;
        reply->value = value;
    });
    body(webshell::Invoke{name, webshell::Json::object(), "main", app, responder});
    return *reply;
}

void UpdateFixture::offer(const webshell::Json& tarnwick, bool signed_by_trusted_key) {
    std::string signature;
    if (signed_by_trusted_key) {
        signature = trusted.sign(server.dir() / "new.AppImage");
    } else {
        // The signature is well formed but made with a key the app isn't configured to accept.
        update_test::MinisignKeys stranger(keys_dir.path(), "stranger");
        signature = stranger.sign(server.dir() / "new.AppImage");
    }
    webshell::Json manifest = {
        {"version", "1.2.21"},
        {"notes", "Faster queries"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", server.url("/download/new.AppImage")}, {"signature", signature}}}}}};
    if (!tarnwick.empty()) {
        manifest["tarnwick"] = tarnwick;
    }
    server.set_route(kCheckPath, update_test::Route{.body = manifest.dump(), .content_type = "application/json"});
    server.set_route("/download/new.AppImage", update_test::Route{.file = "new.AppImage"});
}

void UpdateFixture::offer_nothing() { server.set_route(kCheckPath, update_test::Route{.status = 204}); }

void UpdateFixture::serve_index(const std::string& index) {
    server.set_route(apt_update::kPackageIndexPath, update_test::Route{.body = index, .content_type = "text/plain"});
}

}  // namespace tarnwick_desktop_lib::updates
