/*
 * Tests the rules that decide whether launch arguments carry a deep link, and how a link can be
 * described without its query. configured_schemes reads from the settings the kind of list that
 * link_from_args compares against. fingerprint starts with the shortened form that redacted gives
 * and adds a digest, so that links differing just in their query stay distinguishable.
 */
#include "deep_link/link_rules.h"

#include <gtest/gtest.h>

namespace webshell::deep_link {
namespace {

const std::optional<std::vector<std::string>> kTarnwick = std::vector<std::string>{"tarnwick"};

struct ArgsCase {
    const char* name;
    std::vector<std::string> args;
    // Nothing stands for missing settings and an empty vector for settings without schemes; both
    // let no link through.
    std::optional<std::vector<std::string>> schemes;
    std::optional<std::string> link;
};

void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

class LinkFromArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(LinkFromArgs, OnlyOneConfiguredSchemeUrlAfterTheProgramPathIsALink) {
    EXPECT_EQ(link_from_args(GetParam().args, GetParam().schemes), GetParam().link);
}

const std::string kCallback = "tarnwick://oauth/callback?exchangeCode=9f8e7d6c";

// A link needs exactly two arguments, the program path and the URL: a URL in first place does not
// count, nor do two of them. Schemes are compared whole and without regard to case, so TARNWICK
// matches and tarnwickx does not. Lowering stops at the scheme: AbC keeps its capitals. A leading
// blank, a line break or a bad percent escape refuses the argument instead of being repaired.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFromArgs,
    ::testing::Values(
        ArgsCase{"sign_in_callback", {"/usr/bin/tarnwick", kCallback}, kTarnwick, kCallback},
        ArgsCase{"scheme_in_capitals_is_lowered",
                 {"/usr/bin/tarnwick", "TARNWICK://oauth/callback?exchangeCode=AbC"},
                 kTarnwick,
                 "tarnwick://oauth/callback?exchangeCode=AbC"},
        ArgsCase{"configured_scheme_in_capitals", {"t", kCallback}, std::vector<std::string>{"Tarnwick"}, kCallback},
        ArgsCase{"no_arguments", {"/usr/bin/tarnwick"}, kTarnwick, std::nullopt},
        ArgsCase{"empty_list", {}, kTarnwick, std::nullopt},
        ArgsCase{"two_arguments", {"/usr/bin/tarnwick", kCallback, kCallback}, kTarnwick, std::nullopt},
        ArgsCase{"link_as_program_path_only", {kCallback}, kTarnwick, std::nullopt},
        ArgsCase{"other_scheme", {"t", "https://example.com/oauth/callback"}, kTarnwick, std::nullopt},
        ArgsCase{"scheme_prefix_only", {"t", "tarnwickx://a"}, kTarnwick, std::nullopt},
        ArgsCase{"not_a_url", {"t", "oauth/callback"}, kTarnwick, std::nullopt},
        ArgsCase{"an_option", {"t", "--help"}, kTarnwick, std::nullopt},
        ArgsCase{"empty_argument", {"t", ""}, kTarnwick, std::nullopt},
        ArgsCase{"leading_blank", {"t", " " + kCallback}, kTarnwick, std::nullopt},
        ArgsCase{"line_break_inside", {"t", "tarnwick://oauth/callback?a=1\nb"}, kTarnwick, std::nullopt},
        ArgsCase{"bad_percent_escape", {"t", "tarnwick://oauth/%zz"}, kTarnwick, std::nullopt},
        // Parses, but without a host its path "//x" cannot be written back as a URL.
        ArgsCase{"no_text_form", {"t", "tarnwick:/..//x"}, kTarnwick, std::nullopt},
        ArgsCase{"no_text_form_dot", {"t", "tarnwick:/.//x"}, kTarnwick, std::nullopt},
        ArgsCase{"no_deep_link_settings", {"t", kCallback}, std::nullopt, std::nullopt},
        ArgsCase{"no_schemes_configured", {"t", kCallback}, std::vector<std::string>{}, std::nullopt}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ConfiguredSchemes, ReadsTheDesktopSchemesAndTellsMissingSettingsFromAnEmptyList) {
    AppConfiguration config;
    EXPECT_EQ(configured_schemes(config), std::nullopt);
    config.plugins["deep-link"] = {{"desktop", {{"schemes", {"tarnwick", "tarnwick-dev"}}}}};
    EXPECT_EQ(configured_schemes(config), (std::vector<std::string>{"tarnwick", "tarnwick-dev"}));
    // Settings that are there but name no desktop schemes give an empty list, not the missing
    // value of the first check.
    config.plugins["deep-link"] = nlohmann::json::object();
    EXPECT_EQ(configured_schemes(config), std::vector<std::string>{});
}

TEST(Fingerprint, NeverCarriesTheQueryOrFragmentButTellsLinksApart) {
    const std::string a = "tarnwick://oauth/callback?exchangeCode=secret-one";
    const std::string b = "tarnwick://oauth/callback?exchangeCode=secret-two";
    EXPECT_EQ(redacted(a), "tarnwick://oauth/callback");
    EXPECT_EQ(redacted("tarnwick://x/y#token=abc"), "tarnwick://x/y");
    EXPECT_EQ(fingerprint(a).find("secret"), std::string::npos);
    // Both links are the same once redacted, so the digest has to take in the query as well.
    EXPECT_NE(fingerprint(a), fingerprint(b));
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(fingerprint(a).rfind("tarnwick://oauth/callback sha256=", 0), 0u) << fingerprint(a);
}

}  // namespace
}  // namespace webshell::deep_link
