/*
 * Computes which slot of a perfect-hash map may hold a key. One 128-bit SipHash supplies three
 * 32-bit words: the first selects a displacement pair, the other two combine with it into a slot.
 * The caller must still compare the stored key, since an absent key also gets a slot.
 */
#include "assets/perfect_hash.h"

#include "assets/siphash.h"

namespace webshell::assets {

KeyHashes key_hashes(std::string_view key, uint64_t hash_key) {
    SipHash128 hash = siphash13_128(0, hash_key, key);
    return KeyHashes{
        .g = static_cast<uint32_t>(hash.h1 >> 32),
        .f1 = static_cast<uint32_t>(hash.h1),
        .f2 = static_cast<uint32_t>(hash.h2),
    };
}

uint32_t displaced_slot(const KeyHashes& hashes, DisplacementPair pair, uint32_t slot_count) {
    // With d1 2, d2 5, f1 3, f2 4 and 7 slots: 5 + 3 * 2 + 4 = 15, and 15 % 7 is slot 1.
    uint32_t mixed = pair.d2 + hashes.f1 * pair.d1 + hashes.f2;  // wraps modulo 2^32
    return mixed % slot_count;
}

std::optional<uint32_t> candidate_slot(std::span<const DisplacementPair> displacements, size_t slot_count,
                                       uint64_t hash_key, std::string_view key) {
    if (displacements.empty() || slot_count == 0) {
        return std::nullopt;
    }
    KeyHashes hashes = key_hashes(key, hash_key);
    const DisplacementPair& pair = displacements[hashes.g % displacements.size()];
    return displaced_slot(hashes, pair, static_cast<uint32_t>(slot_count));
}

}  // namespace webshell::assets
