#pragma once
// One application handle per test wired to a real HTTPS update server, a
// test-only minisign key, recording system fakes and a fake image file.
#include <gtest/gtest.h>

#include "core/invoke.h"
#include "updater/support/fake_system.h"
#include "updater/support/test_support.h"

namespace tarnwick_desktop_lib::updates {

inline constexpr const char* kCheckPath = "/v1/update/linux/x86_64/1.2.20";

struct CommandReply {
    bool answered = false;
    bool success = false;
    webshell::Json value;
};

enum class Install { Image, Debian, Plain };

class UpdateFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // `test_endpoint`: the configured endpoint is a dead host and the test build's switch names the server.
    std::shared_ptr<update_test::RecordingApp> make_app(Install kind, bool test_endpoint = false);
    // Calls a command body directly on this thread and collects its answer.
    CommandReply invoke(void (*body)(webshell::Invoke), const std::string& name);

    // The endpoint offers 1.2.21 with the "tarnwick" object given.
    void offer(const webshell::Json& tarnwick = webshell::Json::object(), bool signed_by_trusted_key = true);
    void offer_nothing();
    void serve_index(const std::string& index);

    update_test::UpdateServer server;
    update_test::FakeSystem fakes;
    update_test::TempDir keys_dir;
    update_test::TempDir image_dir;
    update_test::MinisignKeys trusted{keys_dir.path(), "trusted"};
    std::filesystem::path image;
    std::string new_image;
    std::shared_ptr<update_test::RecordingApp> app;
};

}  // namespace tarnwick_desktop_lib::updates
