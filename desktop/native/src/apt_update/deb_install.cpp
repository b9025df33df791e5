#include "apt_update/deb_install.h"

#include "apt_update/deb_version.h"
#include "apt_update/system_program.h"

namespace tarnwick_desktop_lib::apt_update {

namespace {

// Invalid UTF-8 becomes U+FFFD, as the version is shown to the user.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 0x2;
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

bool is_deb_install(const webshell::Environment& env) {
    if (env.get("APPIMAGE")) {
        return false;
    }
    auto status = run_capturing("dpkg-query", {"-W", "-f=${db:Status-Abbrev}", kPackageName}, env);
    if (!status || status->code != 0) {
        return false;
    }
    // The wanted state ("i" install, or "h" hold: kept at its version but
    // installed all the same), then the current state, "i" installed.
    const std::string& abbrev = status->output;
    return abbrev.size() >= 2 && (abbrev[0] == 'i' || abbrev[0] == 'h') && abbrev[1] == 'i';
}

bool can_self_install(const webshell::Environment& env) {
    if (env.get("APPIMAGE")) {
        return true;
    }
    return is_deb_install(env);
}

std::optional<std::string> installed_version(const webshell::Environment& env) {
    auto result = run_capturing("dpkg-query", {"-W", "-f=${Version}", kPackageName}, env);
    if (!result || result->code != 0) {
        return std::nullopt;
    }
    std::string version(trim_whitespace(lossy_utf8(result->output)));
    if (version.empty()) {
        return std::nullopt;
    }
    return version;
}

}  // namespace tarnwick_desktop_lib::apt_update
