// File-system scope: requested paths and path patterns. Only reads the file
// system (resolving links), below a scratch folder of its own.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "capabilities/scope_policies.h"
#include "fuzz_support.h"

namespace caps = tarnwick_desktop_lib::capabilities;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path dir = [] {
        fs::path made = fuzz_scratch_dir("path-fuzz");
        fs::create_directories(made / "Downloads/deep");
        fs::create_directories(made / "secret");
        fs::create_symlink(made / "secret", made / "Downloads/out");
        return made;
    }();
    return dir;
}

std::optional<fs::path> variables(std::string_view variable) {
    if (variable == "$DOWNLOAD") return root() / "Downloads";
    if (variable == "$TEMP") return fs::path("/tmp");
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const caps::FsScopePolicy policy(
        caps::GrantScope{.allow = {caps::ScopeEntry{{"path", "$DOWNLOAD/**"}}}, .deny = {}}, variables);
    // Absolute texts land anywhere; relative ones are tried below the scratch root too.
    for (const std::string& candidate : {text, (root() / text).string()}) {
        if (auto admitted = policy.admit(candidate)) {
            const fs::path base = fs::weakly_canonical(root() / "Downloads");
            auto inside = admitted->lexically_relative(base);
            FUZZ_CHECK(!inside.empty() && *inside.begin() != "..");
        }
    }
    if (auto rule = caps::resolve_path_pattern(text, variables)) {
        (void)caps::rule_matches(*rule, root() / "Downloads/deep");
    }
    return 0;
}
