// The main window's navigation policy.
#include <gtest/gtest.h>

#include "bridge/navigation_policy.h"

namespace webshell::bridge {
namespace {

TEST(NavigationPolicy, OwnPagesOnly) {
    EXPECT_TRUE(is_own_page("app://localhost/index.html"));
    EXPECT_FALSE(is_own_page("app://localhost.evil/index.html"));
    EXPECT_FALSE(is_own_page("app://localhost:8080/"));
    EXPECT_FALSE(is_own_page("APP://localhost/"));
    EXPECT_FALSE(is_own_page("http://127.0.0.1:5000/"));

    EXPECT_EQ(main_document_verdict("app://localhost/settings/"), NavigationVerdict::Allow);
    EXPECT_EQ(main_document_verdict("http://localhost:3000/"), NavigationVerdict::Block);
    EXPECT_EQ(main_document_verdict("https://example.test/"), NavigationVerdict::Block);

    EXPECT_EQ(navigation_verdict("app://localhost/a", true), NavigationVerdict::Allow);
    EXPECT_EQ(navigation_verdict("https://example.test/", true), NavigationVerdict::OpenExternally);
    // A frame's own load is left to the content security policy.
    EXPECT_EQ(navigation_verdict("http://127.0.0.1:5000/frame", false), NavigationVerdict::Allow);

    EXPECT_EQ(new_window_verdict("https://example.test/"), NavigationVerdict::OpenExternally);
    EXPECT_EQ(new_window_verdict("app://localhost/index.html"), NavigationVerdict::Block);
}

TEST(NavigationPolicy, TheReportAppLoadsInFramesOnly) {
    EXPECT_TRUE(is_report_app_page("app://reports/reports/auth?orgId=o"));
    EXPECT_FALSE(is_report_app_page("app://reports.evil/reports/"));
    EXPECT_FALSE(is_report_app_page("app://reportsx/"));
    EXPECT_FALSE(is_own_page("app://reports/reports/"));
    // A frame's load and a link followed inside it stay in the frame...
    EXPECT_EQ(navigation_verdict("app://reports/reports/", false), NavigationVerdict::Allow);
    EXPECT_EQ(navigation_verdict("app://reports/reports/viewer", true), NavigationVerdict::Allow);
    // ...but it never becomes the main document or a window of its own.
    EXPECT_EQ(main_document_verdict("app://reports/reports/"), NavigationVerdict::Block);
    EXPECT_EQ(new_window_verdict("app://reports/reports/"), NavigationVerdict::Block);
}

}  // namespace
}  // namespace webshell::bridge
