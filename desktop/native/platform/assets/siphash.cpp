/*
 * Computes keyed SipHash digests of 64 or 128 bits with a chosen number of rounds. Both widths
 * share one path that mixes the keys and the message into four words, and differ in the constants
 * they stir in and in how often the state is folded into output. The steps must stay bit-exact,
 * because tables built with these hashes are searched by computing them again.
 */
#include "assets/siphash.h"

#include <bit>

namespace webshell::assets {
namespace {

struct State {
    uint64_t v0, v1, v2, v3;

    // Each line uses values updated by the lines before it, so the order is part of the result.
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void rounds(int count) {
        for (int i = 0; i < count; ++i) {
            round();
        }
    }
    uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

uint64_t load_le(const uint8_t* bytes, size_t count) {
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i) {
        // Widening before the shift matters: the eighth byte moves by 56 bits, too far for an int.
        // Building the word by shifts gives the same value on any byte order. A count of 0 yields
        // 0.
        word |= uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

// Initialisation and compression, shared by both output modes.
State absorb(int compression_rounds, uint64_t k0, uint64_t k1, std::span<const uint8_t> message, bool wide) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    if (wide) {
        s.v1 ^= 0xee;
    }
    const size_t whole = message.size() / 8 * 8;
    for (size_t offset = 0; offset < whole; offset += 8) {
        uint64_t m = load_le(message.data() + offset, 8);
        s.v3 ^= m;
        s.rounds(compression_rounds);
        s.v0 ^= m;
    }
    // The low byte of the length fills the top byte, and the at most 7 leftover bytes sit below it
    // without overlap. For 10 bytes, whole is 8, two bytes remain and the top byte is 10. This
    // block is mixed in even for an empty message.
    uint64_t last = (uint64_t{message.size()} & 0xff) << 56;
    last |= load_le(message.data() + whole, message.size() - whole);
    s.v3 ^= last;
    s.rounds(compression_rounds);
    s.v0 ^= last;
    return s;
}

}  // namespace

SipHash128 siphash_128(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1,
                       std::span<const uint8_t> message) {
    State s = absorb(compression_rounds, k0, k1, message, true);
    SipHash128 out;
    s.v2 ^= 0xee;
    s.rounds(finalization_rounds);
    out.h1 = s.fold();
    // The second half continues from the state that gave the first, so h1 must be folded before
    // this change.
    s.v1 ^= 0xdd;
    s.rounds(finalization_rounds);
    out.h2 = s.fold();
    return out;
}

uint64_t siphash_64(int compression_rounds, int finalization_rounds, uint64_t k0, uint64_t k1,
                    std::span<const uint8_t> message) {
    State s = absorb(compression_rounds, k0, k1, message, false);
    s.v2 ^= 0xff;
    s.rounds(finalization_rounds);
    return s.fold();
}

}  // namespace webshell::assets
