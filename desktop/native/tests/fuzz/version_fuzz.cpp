// Version strings (semantic, Debian, the update check's triplets) and the
// PHC strings of the master-password file. The first line and the rest of an
// input are compared with each other.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app_lock/phc_string.h"
#include "apt_update/deb_version.h"
#include "fuzz_support.h"
#include "updater/semver_order.h"
#include "updates/version_triplet.h"

namespace apt = tarnwick_desktop_lib::apt_update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t line = text.find('\n');
    // With no newline, line is npos, so a takes the whole input and b is empty; "1.2.3\n1.2.4"
    // gives "1.2.3" and "1.2.4".
    const std::string a = text.substr(0, line);
    const std::string b = line == std::string::npos ? std::string() : text.substr(line + 1);

    auto va = webshell::SemanticVersion::parse(a);
    auto vb = webshell::SemanticVersion::parse(b);
    if (va) {
        // Writing a version out and reading it back must lose nothing.
        auto again = webshell::SemanticVersion::parse(va->to_string());
        FUZZ_CHECK(again.has_value() && *again == *va);
        FUZZ_CHECK(webshell::updater::compare_versions(*va, *va) == std::strong_ordering::equal);
    }
    if (va && vb) {
        auto ab = webshell::updater::compare_versions(*va, *vb);
        auto ba = webshell::updater::compare_versions(*vb, *va);
        // Swapping the operands must flip the order: if a sorts below b, b sorts above a, and
        // equality holds both ways.
        FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    }

    (void)apt::parse_deb_version(a);
    // These hold for any text, whether or not it parses as a Debian version: two strings can't
    // each be newer than the other, nor one newer than itself.
    FUZZ_CHECK(!(apt::deb_version_newer(a, b) && apt::deb_version_newer(b, a)));
    FUZZ_CHECK(!apt::deb_version_newer(a, a));
    (void)apt::parse_decimal_u64(a);
    (void)tarnwick_desktop_lib::updates::parse_version_triplet(text);

    if (auto phc = tarnwick_desktop_lib::app_lock::parse_phc_string(text)) {
        // Compares parsed values rather than text, so formatting may differ from the input as long
        // as the meaning survives.
        auto again = tarnwick_desktop_lib::app_lock::parse_phc_string(
            tarnwick_desktop_lib::app_lock::format_phc_string(*phc));
        FUZZ_CHECK(again.has_value() && *again == *phc);
    }
    (void)tarnwick_desktop_lib::app_lock::b64_decode(text);
    return 0;
}
