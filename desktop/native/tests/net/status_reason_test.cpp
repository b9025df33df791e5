/*
 * Checks the text made from an HTTP status code: the number, a space and the standard phrase.
 */
#include "net/status_reason.h"

#include <gtest/gtest.h>

namespace webshell::net {
namespace {

// 299 and 599 lie beside known codes but have no phrase of their own; they must get the
// placeholder, not a neighbour's text.
TEST(StatusReason, StandardPhrasesAndTheUnknownCode) {
    const std::pair<long, std::string> cases[] = {
        {200, "200 OK"},
        {302, "302 Found"},
        {404, "404 Not Found"},
        {418, "418 I'm a teapot"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(status_with_reason(code), text);
    }
}

}  // namespace
}  // namespace webshell::net
