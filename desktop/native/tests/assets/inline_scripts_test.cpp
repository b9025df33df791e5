/*
 * Checks how inline scripts are found in a page and how their text is normalised before hashing.
 * The table tests feed whole snippets to inline_scripts and compare the returned texts in order,
 * while a separate test covers the line break rule. The two steps are separate: extraction keeps
 * the text exactly, and script_text_as_parsed changes it afterwards.
 */
#include "assets/inline_scripts.h"

#include <gtest/gtest.h>

namespace webshell::assets {
namespace {

// The views point at string literals, which live for the whole program, so copying a case is
// harmless.
struct ScriptCase {
    const char* name;
    std::string_view html;
    std::vector<std::string_view> expected;
};

class InlineScriptsTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(InlineScriptsTest, FindsTheScriptElementsWithoutSrc) {
    EXPECT_EQ(inline_scripts(GetParam().html), GetParam().expected);
}

// An element is judged by its real attributes: data-src and a title of "src" do not count as src,
// while SRC in capitals does. A ">" inside quotes does not end the tag, so the body in that case
// is "body" and not the rest of the attribute. An empty script still yields an entry, but one
// without an end tag yields none.
INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScriptsTest,
    ::testing::Values(
        ScriptCase{"plain", "<html><script>a()</script></html>", {"a()"}},
        ScriptCase{"document_order_and_any_type",
             "<script>one</script><p>x</p><script type=\"application/json\" id=d>{\"k\":1}</script>"
             "<SCRIPT TYPE=module>three</SCRIPT >",
             {"one", "{\"k\":1}", "three"}},
        ScriptCase{"src_excluded_whatever_its_spelling",
             "<script src=/a.js></script><script SRC='/b.js' defer></script><script data-src=x>kept</script>",
             {"kept"}},
        ScriptCase{"src_inside_a_value_is_no_attribute", "<script title=\"src\">kept</script>", {"kept"}},
        ScriptCase{"greater_than_inside_a_quoted_value", "<script data-x=\"a>b\">body</script>", {"body"}},
        ScriptCase{"text_kept_exactly", "<script>\n  let s = '<b>';\n</script>", {"\n  let s = '<b>';\n"}},
        ScriptCase{"empty_script_counts", "<script></script>", {""}},
        ScriptCase{"commented_out_is_no_element", "<!-- <script>no()</script> --><script>yes()</script>", {"yes()"}},
        ScriptCase{"inside_raw_text_is_no_element",
             "<title><script>no()</script></title><style>a{}</style><textarea><script>no</script></textarea>"
             "<script>yes()</script>",
             {"yes()"}},
        ScriptCase{"scripttag_lookalike_is_not_a_script", "<scripts>no</scripts><script>yes</script>", {"yes"}},
        ScriptCase{"end_tag_case_insensitive", "<script>x</ScRiPt>", {"x"}},
        ScriptCase{"unterminated_script_is_dropped", "<script>never closed", {}}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(ScriptTextAsParsed, NormalisesLineBreaksLikeTheHtmlParser) {
    EXPECT_EQ(script_text_as_parsed("a\r\nb\rc\nd"), "a\nb\nc\nd");
    // The first "\r" stands alone and becomes one "\n"; the following "\r\n" is a pair and becomes
    // one more, giving two and not three.
    EXPECT_EQ(script_text_as_parsed("\r\r\n"), "\n\n");
    EXPECT_EQ(script_text_as_parsed("plain"), "plain");
}

}  // namespace
}  // namespace webshell::assets
