#pragma once
// Hash-and-displace perfect hashing over byte-string keys. A key's SipHash-1-3
// picks a displacement pair; the pair and two more hash words give the slot;
// the slot's stored key confirms the hit. No probing: a lookup costs one hash
// and one comparison.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace webshell::assets {

struct DisplacementPair {
    uint32_t d1 = 0;
    uint32_t d2 = 0;
};

struct KeyHashes {
    uint32_t g = 0;   // picks the displacement pair
    uint32_t f1 = 0;  // multiplied by d1
    uint32_t f2 = 0;  // added to d2
};

KeyHashes key_hashes(std::string_view key, uint64_t hash_key);

// The slot for given hashes: ((d2 + f1 * d1 + f2) mod 2^32) mod slot_count.
uint32_t displaced_slot(const KeyHashes& hashes, DisplacementPair pair, uint32_t slot_count);

// The only slot that can hold key, or nothing when the map has no pairs or no slots.
std::optional<uint32_t> candidate_slot(std::span<const DisplacementPair> displacements, size_t slot_count,
                                       uint64_t hash_key, std::string_view key);

// A read-only map over constant data. KeyOf(entry) gives an entry's key.
template <class Entry, std::string_view Entry::*Key>
struct PerfectHashMap {
    std::span<const DisplacementPair> displacements;
    std::span<const Entry> entries;
    uint64_t hash_key = 0;

    const Entry* find(std::string_view key) const {
        auto slot = candidate_slot(displacements, entries.size(), hash_key, key);
        if (!slot) {
            return nullptr;
        }
        const Entry& entry = entries[*slot];
        // string_view equality compares the length first, then the bytes.
        return entry.*Key == key ? &entry : nullptr;
    }
};

}  // namespace webshell::assets
