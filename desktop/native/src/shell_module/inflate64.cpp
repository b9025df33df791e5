/*
 * Decodes a raw Deflate or Deflate64 stream, pulling bytes from the source and pushing output to
 * the sink in pieces. inflate_stream makes an Inflater, whose run reads block headers up to the
 * final one and hands each block to stored, fixed or dynamic. The two compressed kinds end in
 * codes, which takes raw bits from BitReader and symbols from Huffman. The blocks share one ring
 * that is both the history for back-references and the buffer that flush empties, so total_ and
 * flushed_ carry on from block to block.
 */
#include "shell_module/inflate64.h"

#include <array>
#include <vector>

namespace tarnwick_desktop_lib::shell_module {
namespace {

using webshell::fail;
using webshell::Status;

constexpr int kMaxBits = 15;

// The next bit of the stream is bit 0 of bits_. Whole buffers are requested from the source, so it
// may have been read past the end of the compressed data when decoding stops.
class BitReader {
public:
    explicit BitReader(ByteSource& source) : source_(source), buffer_(64 * 1024) {}

    // Makes at least n bits available where the data allows; false on a read error.
    bool fill(int n) {
        while (count_ < n) {
            if (pos_ == len_) {
                // Running out is not an error here: the last code of a stream may be shorter than
                // the n bits asked for, so callers compare what is available with what they need.
                if (eof_) {
                    return true;
                }
                auto got = source_.read(buffer_);
                if (!got) {
                    error_ = got.error().message;
                    return false;
                }
                if (*got == 0) {
                    eof_ = true;
                    return true;
                }
                pos_ = 0;
                len_ = *got;
            }
            // With n at most 32, count_ is at most 31 at this point, so the new byte fits into the
            // 64 bits.
            bits_ |= static_cast<uint64_t>(buffer_[pos_++]) << count_;
            count_ += 8;
        }
        return true;
    }
    int available() const { return count_; }
    uint32_t peek(int n) const { return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1)); }
    void drop(int n) {
        bits_ >>= n;
        count_ -= n;
    }
    // Reads n bits (n <= 32); false at the end of the data or on an error.
    bool get(int n, uint32_t& value) {
        if (!fill(n) || count_ < n) {
            return false;
        }
        value = peek(n);
        drop(n);
        return true;
    }
    // Bytes are loaded whole, so count_ % 8 is what remains of a partly used byte: of 13 bits
    // held, 5 go and 8 stay.
    void align() { drop(count_ % 8); }
    const std::string& error() const { return error_; }

private:
    ByteSource& source_;
    std::vector<unsigned char> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    uint64_t bits_ = 0;
    int count_ = 0;
    std::string error_;
};

// A canonical Huffman code as one lookup table over its longest code length.
class Huffman {
public:
    // False when the lengths over-subscribe the code.
    bool build(const uint8_t* lengths, int count) {
        std::array<int, kMaxBits + 1> per_length{};
        bits_ = 0;
        for (int i = 0; i < count; ++i) {
            ++per_length[lengths[i]];
            bits_ = std::max<int>(bits_, lengths[i]);
        }
        // Length 0 means an unused symbol; counting those would shift the first codes worked out
        // below.
        per_length[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            // left is the number of codes still free at this length. Three codes of length 1 give
            // 2 - 3 = -1 and are refused. A remainder above zero is accepted, and its table slots
            // stay 0.
            left = (left << 1) - per_length[len];
            if (left < 0) {
                return false;
            }
        }
        std::array<int, kMaxBits + 2> next{};
        int code = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            // First code of each length. If symbols 0 to 3 have lengths 2, 1, 3, 3, the first
            // codes are 0, 2 and 6 for lengths 1, 2 and 3, and the symbols get 10, 0, 110 and 111.
            code = (code + per_length[len - 1]) << 1;
            next[len] = code;
        }
        // Even a code without symbols gets two zero slots, so decode finds an unused entry instead
        // of indexing an empty table.
        bits_ = std::max(bits_, 1);
        table_.assign(size_t{1} << bits_, 0);
        for (int sym = 0; sym < count; ++sym) {
            int len = lengths[sym];
            if (len == 0) {
                continue;
            }
            uint32_t c = static_cast<uint32_t>(next[len]++);
            // Codes arrive highest bit first, while peek puts the first bit lowest, so the table
            // is indexed by the reversed code: 110 goes to slot 011.
            uint32_t reversed = 0;
            for (int b = 0; b < len; ++b) {
                reversed = (reversed << 1) | ((c >> b) & 1);
            }
            // The low 4 bits hold the length, which is at least 1 here, so an entry of 0 can mark
            // an unused slot.
            const uint16_t entry = static_cast<uint16_t>((sym << 4) | len);
            // A short code fills each slot whose low len bits match it: with bits_ at 3, the
            // one-bit code 0 takes slots 0, 2, 4 and 6.
            for (size_t i = reversed; i < table_.size(); i += size_t{1} << len) {
                table_[i] = entry;
            }
        }
        return true;
    }

    // The next symbol, or -1 for an unused code or the end of the data.
    int decode(BitReader& in) const {
        // -2 stands for a read error, whose text stays in the reader for truncated() to report.
        if (!in.fill(bits_)) {
            return -2;
        }
        const int have = in.available();
        uint16_t entry = table_[in.peek(std::min(bits_, have))];
        const int len = entry & 15;
        // Near the end fewer than bits_ bits may be left and the missing ones look like zeros, so
        // a match longer than the real bits does not count.
        if (len == 0 || len > have) {
            return -1;
        }
        in.drop(len);
        return entry >> 4;
    }

private:
    int bits_ = 1;
    std::vector<uint16_t> table_;
};

// Indexed by symbol minus 257; the extra bits are added to the base. Symbol 266 is index 9: base
// 13 and one extra bit, so length 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// A dynamic block sends its 3-bit lengths in this order; symbols after the last one sent keep
// length 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// History ring: holds the 64 KiB window plus everything not yet handed to the
// sink (at most one window and one longest match).
constexpr size_t kRingSize = 256 * 1024;
// Masking equals a modulo only while kRingSize is a power of two.
constexpr size_t kRingMask = kRingSize - 1;
constexpr size_t kFlushAt = 64 * 1024;

class Inflater {
public:
    Inflater(DeflateVariant variant, ByteSource& source, const ByteSink& sink)
        : deflate64_(variant == DeflateVariant::Deflate64), in_(source), sink_(sink), ring_(kRingSize) {}

    Status run() {
        for (bool last = false; !last;) {
            uint32_t header = 0;
            if (!in_.get(3, header)) {
                return truncated();
            }
            // Bit 0 marks the final block and the two bits above it give the kind: 5, binary 101,
            // is a final dynamic block.
            last = (header & 1) != 0;
            Status block;
            switch (header >> 1) {
                case 0:
                    block = stored();
                    break;
                case 1:
                    block = fixed();
                    break;
                case 2:
                    block = dynamic();
                    break;
                default:
                    return fail("invalid block type");
            }
            if (!block) {
                return block;
            }
        }
        // Blocks flush only when kFlushAt bytes are waiting, so the tail of the output is still in
        // the ring.
        return flush();
    }

private:
    Status truncated() const {
        // A failed get means either a read error or the end of the data; a kept error text tells
        // which.
        if (!in_.error().empty()) {
            return fail(in_.error());
        }
        return fail("unexpected end of compressed data");
    }

    Status flush() {
        while (flushed_ < total_) {
            size_t start = flushed_ & kRingMask;
            // The sink gets contiguous pieces, so a run across the ring's end takes two turns:
            // from 262000 to 327600 it is 144 bytes, then 65456 from index 0.
            size_t length = std::min<uint64_t>(total_ - flushed_, kRingSize - start);
            if (auto written = sink_(std::span<const unsigned char>(ring_.data() + start, length)); !written) {
                return written;
            }
            flushed_ += length;
        }
        return webshell::ok();
    }

    Status stored() {
        in_.align();
        uint32_t len = 0;
        uint32_t nlen = 0;
        if (!in_.get(16, len) || !in_.get(16, nlen)) {
            return truncated();
        }
        // The second field must be the first with its bits inverted: 5 goes with 0xfffa.
        if ((len ^ 0xffffu) != nlen) {
            return fail("invalid stored block lengths");
        }
        for (uint32_t i = 0; i < len; ++i) {
            uint32_t byte = 0;
            if (!in_.get(8, byte)) {
                return truncated();
            }
            ring_[total_++ & kRingMask] = static_cast<unsigned char>(byte);
            if (total_ - flushed_ >= kFlushAt) {
                if (auto f = flush(); !f) {
                    return f;
                }
            }
        }
        return webshell::ok();
    }

    Status fixed() {
        // These tables are the same for each fixed block, so they are built once, on first use.
        if (!fixed_built_) {
            uint8_t lengths[288];
            for (int i = 0; i < 288; ++i) {
                // 286 and 287 get lengths although codes refuses both symbols: leaving them out
                // would shift the 9-bit codes.
                lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            }
            uint8_t dist[32];
            std::fill(std::begin(dist), std::end(dist), uint8_t{5});
            fixed_lit_.build(lengths, 288);
            fixed_dist_.build(dist, 32);
            fixed_built_ = true;
        }
        return codes(fixed_lit_, fixed_dist_);
    }

    Status dynamic() {
        uint32_t hlit = 0;
        uint32_t hdist = 0;
        uint32_t hclen = 0;
        if (!in_.get(5, hlit) || !in_.get(5, hdist) || !in_.get(4, hclen)) {
            return truncated();
        }
        hlit += 257;
        hdist += 1;
        hclen += 4;
        // These limits also bound the lengths array below, which has room for 286 + 32 entries;
        // hdist cannot exceed 31 + 1.
        if (hlit > 286 || (!deflate64_ && hdist > 30)) {
            return fail("too many length or distance codes");
        }
        uint8_t cl_lengths[19] = {};
        for (uint32_t i = 0; i < hclen; ++i) {
            uint32_t v = 0;
            if (!in_.get(3, v)) {
                return truncated();
            }
            cl_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
        }
        Huffman cl;
        if (!cl.build(cl_lengths, 19)) {
            return fail("invalid code lengths code");
        }
        // Both sets of lengths are read as one run, so a repeat may start in the first and end in
        // the second.
        uint8_t lengths[286 + 32] = {};
        uint32_t n = 0;
        while (n < hlit + hdist) {
            int sym = cl.decode(in_);
            if (sym == -2) {
                return truncated();
            }
            if (sym < 0) {
                return fail("invalid code lengths code");
            }
            if (sym < 16) {
                lengths[n++] = static_cast<uint8_t>(sym);
                continue;
            }
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and 18 writes
            // 11 to 138 zeros.
            uint32_t repeat = 0;
            uint8_t value = 0;
            uint32_t extra = 0;
            if (sym == 16) {
                if (n == 0) {
                    return fail("repeat with no previous length");
                }
                value = lengths[n - 1];
                if (!in_.get(2, extra)) {
                    return truncated();
                }
                repeat = 3 + extra;
            } else if (sym == 17) {
                if (!in_.get(3, extra)) {
                    return truncated();
                }
                repeat = 3 + extra;
            } else {
                if (!in_.get(7, extra)) {
                    return truncated();
                }
                repeat = 11 + extra;
            }
            // Checked before the writes, so a long repeat cannot run past the announced number of
            // lengths.
            if (n + repeat > hlit + hdist) {
                return fail("too many code lengths");
            }
            while (repeat-- > 0) {
                lengths[n++] = value;
            }
        }
        // Symbol 256 is the only way codes can finish a block successfully.
        if (lengths[256] == 0) {
            return fail("no end-of-block code");
        }
        Huffman lit;
        Huffman dist;
        if (!lit.build(lengths, static_cast<int>(hlit)) || !dist.build(lengths + hlit, static_cast<int>(hdist))) {
            return fail("invalid literal/length or distance code");
        }
        return codes(lit, dist);
    }

    Status codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            int sym = lit.decode(in_);
            if (sym == -2) {
                return truncated();
            }
            if (sym < 0) {
                // With no bits left, -1 means the data ended, not that a code was bad.
                return in_.available() == 0 ? truncated() : fail("invalid literal/length code");
            }
            if (sym < 256) {
                ring_[total_++ & kRingMask] = static_cast<unsigned char>(sym);
            } else if (sym == 256) {
                return webshell::ok();
            } else {
                sym -= 257;
                if (sym >= 29) {
                    return fail("invalid literal/length code");
                }
                uint32_t length = kLengthBase[sym];
                uint32_t extra_bits = kLengthExtra[sym];
                // The table row for this symbol holds the classic meaning, a plain 258, and is
                // replaced here.
                if (deflate64_ && sym == 28) {
                    length = 3;
                    extra_bits = 16;
                }
                uint32_t extra = 0;
                if (extra_bits > 0 && !in_.get(static_cast<int>(extra_bits), extra)) {
                    return truncated();
                }
                length += extra;
                int dsym = dist.decode(in_);
                if (dsym == -2) {
                    return truncated();
                }
                if (dsym < 0 || dsym >= (deflate64_ ? 32 : 30)) {
                    return fail("invalid distance code");
                }
                uint32_t distance = kDistBase[dsym];
                if (kDistExtra[dsym] > 0) {
                    if (!in_.get(kDistExtra[dsym], extra)) {
                        return truncated();
                    }
                    distance += extra;
                }
                // Equality is fine: a distance equal to total_ reaches the very first output byte.
                if (distance > total_ || distance > (deflate64_ ? 65536u : 32768u)) {
                    return fail("invalid distance too far back");
                }
                // Copied byte by byte because a match may overlap its own output: distance 1 and
                // length 5 after an "a" adds five more. A block copy would read bytes not yet
                // written.
                for (uint32_t i = 0; i < length; ++i, ++total_) {
                    ring_[total_ & kRingMask] = ring_[(total_ - distance) & kRingMask];
                }
            }
            // Checked after each symbol, so at most 65535 + 65538 bytes wait here. With the
            // 65536-byte window that is 196609, below the ring's 262144, so neither history nor
            // unflushed output is overwritten.
            if (total_ - flushed_ >= kFlushAt) {
                if (auto f = flush(); !f) {
                    return f;
                }
            }
        }
    }

    const bool deflate64_;
    BitReader in_;
    // Held by reference, so the sink must outlive the inflater.
    const ByteSink& sink_;
    std::vector<unsigned char> ring_;
    // Both count bytes since the start of the stream and are masked only to index the ring;
    // flushed_ never passes total_.
    uint64_t total_ = 0;
    uint64_t flushed_ = 0;
    bool fixed_built_ = false;
    Huffman fixed_lit_;
    Huffman fixed_dist_;
};

}  // namespace

Status inflate_stream(DeflateVariant variant, ByteSource& source, const ByteSink& sink) {
    Inflater inflater(variant, source, sink);
    return inflater.run();
}

}  // namespace tarnwick_desktop_lib::shell_module
