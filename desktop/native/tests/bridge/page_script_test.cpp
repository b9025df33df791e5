// The page script carries a fresh secret per load.
#include <gtest/gtest.h>

#include <set>

#include "bridge/page_script.h"

namespace webshell::bridge {
namespace {

TEST(PageScript, SecretsAreFreshAndFilledIn) {
    std::set<std::string> secrets;
    for (int i = 0; i < 100; ++i) {
        std::string secret = new_page_secret();
        EXPECT_EQ(secret.size(), 64u);
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
        secrets.insert(secret);
    }
    EXPECT_EQ(secrets.size(), 100u);
    std::string secret = new_page_secret();
    std::string script = page_script(secret);
    EXPECT_NE(script.find("const secret = \"" + secret + "\";"), std::string::npos);
    EXPECT_EQ(script.find("@BRIDGE_SECRET@"), std::string::npos);
    // Only the top frame of our own origin installs the bridge.
    EXPECT_NE(script.find(R"(window !== window.top || location.origin !== "app://localhost")"), std::string::npos);
}

}  // namespace
}  // namespace webshell::bridge
