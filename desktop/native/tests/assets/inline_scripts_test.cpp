#include "assets/inline_scripts.h"

#include <gtest/gtest.h>

namespace webshell::assets {
namespace {

struct Case {
    const char* name;
    std::string_view html;
    std::vector<std::string_view> expected;
};

class InlineScriptsTest : public ::testing::TestWithParam<Case> {};

TEST_P(InlineScriptsTest, FindsTheScriptElementsWithoutSrc) {
    EXPECT_EQ(inline_scripts(GetParam().html), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScriptsTest,
    ::testing::Values(
        Case{"plain", "<html><script>a()</script></html>", {"a()"}},
        Case{"document_order_and_any_type",
             "<script>one</script><p>x</p><script type=\"application/json\" id=d>{\"k\":1}</script>"
             "<SCRIPT TYPE=module>three</SCRIPT >",
             {"one", "{\"k\":1}", "three"}},
        Case{"src_excluded_whatever_its_spelling",
             "<script src=/a.js></script><script SRC='/b.js' defer></script><script data-src=x>kept</script>",
             {"kept"}},
        Case{"src_inside_a_value_is_no_attribute", "<script title=\"src\">kept</script>", {"kept"}},
        Case{"greater_than_inside_a_quoted_value", "<script data-x=\"a>b\">body</script>", {"body"}},
        Case{"text_kept_exactly", "<script>\n  let s = '<b>';\n</script>", {"\n  let s = '<b>';\n"}},
        Case{"empty_script_counts", "<script></script>", {""}},
        Case{"commented_out_is_no_element", "<!-- <script>no()</script> --><script>yes()</script>", {"yes()"}},
        Case{"inside_raw_text_is_no_element",
             "<title><script>no()</script></title><style>a{}</style><textarea><script>no</script></textarea>"
             "<script>yes()</script>",
             {"yes()"}},
        Case{"scripttag_lookalike_is_not_a_script", "<scripts>no</scripts><script>yes</script>", {"yes"}},
        Case{"end_tag_case_insensitive", "<script>x</ScRiPt>", {"x"}},
        Case{"unterminated_script_is_dropped", "<script>never closed", {}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(ScriptTextAsParsed, NormalisesLineBreaksLikeTheHtmlParser) {
    EXPECT_EQ(script_text_as_parsed("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(script_text_as_parsed("\r\r\n"), "\n\n");
    EXPECT_EQ(script_text_as_parsed("plain"), "plain");
}

}  // namespace
}  // namespace webshell::assets
