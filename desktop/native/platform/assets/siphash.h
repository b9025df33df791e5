#pragma once
// SipHash with a choice of rounds, in its 128-bit output mode. The asset
// table uses SipHash-1-3; other round counts exist so the implementation can
// be checked against the reference's published SipHash-2-4 vectors.
#include <cstdint>
#include <span>
#include <string_view>

namespace webshell::assets {

struct SipHash128 {
    uint64_t h1 = 0;  // the first output word
    uint64_t h2 = 0;  // the second output word
    friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

SipHash128 siphash_128(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1,
                       std::span<const uint8_t> message);
uint64_t siphash_64(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1,
                    std::span<const uint8_t> message);

inline SipHash128 siphash13_128(uint64_t k0, uint64_t k1, std::string_view message) {
    return siphash_128(1, 3, k0, k1,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
}

}  // namespace webshell::assets
