// minisign public keys and signature files, and checking a signature
// against a fixed key over the rest of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "updater/base64.h"
#include "updater/minisign.h"

namespace up = webshell::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)up::base64_decode(text);
    (void)up::parse_public_key(text);
    (void)up::parse_public_key_setting(text);
    auto signature = up::parse_signature(text);
    if (signature) {
        // No key signs fuzzed bytes: a signature that verifies is a finding.
        up::MinisignPublicKey key;
        key.key_id = signature->key_id;
        key.key.fill(0x5a);
        auto verified = up::verify_minisign(key, *signature, std::span<const uint8_t>(data, size));
        FUZZ_CHECK(!verified.has_value());
    }
    return 0;
}
