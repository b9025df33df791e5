/*
 * Checks the streaming inflater by feeding it compressed bytes from memory and collecting what it
 * hands to a sink. Generated data is packed by zlib into raw Deflate, read back through a source
 * that limits the size of each read, and compared byte for byte with the input. A second test
 * gives the decoder a stream cut in half and a block of an invalid type, and expects an error from
 * both.
 */
#include "shell_module/inflate64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace tarnwick_desktop_lib::shell_module {
namespace {

// Holds a reference to the vector, not a copy, so the vector must outlive the source.
class MemorySource : public ByteSource {
public:
    MemorySource(const std::vector<unsigned char>& data, size_t step) : data_(data), step_(step) {}
    webshell::Result<size_t> read(std::span<unsigned char> buffer) override {
        // The smallest of the three limits wins. With 10 bytes, a step of 7 and a large buffer,
        // successive reads return 7, 3 and then 0, which marks the end.
        size_t n = std::min({buffer.size(), step_, data_.size() - pos_});
        std::copy_n(data_.begin() + static_cast<long>(pos_), n, buffer.begin());
        pos_ += n;
        return n;
    }

private:
    const std::vector<unsigned char>& data_;
    size_t step_;
    size_t pos_ = 0;
};

std::vector<unsigned char> raw_deflate(const std::vector<unsigned char>& input, int level, int strategy) {
    z_stream z{};
    // Negative window bits make zlib write raw Deflate with a 32 KiB window and no header or
    // checksum, which is the form the inflater reads.
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy);
    // The output has room for the worst case, so one deflate call with Z_FINISH completes the
    // stream.
    std::vector<unsigned char> out(deflateBound(&z, input.size()) + 64);
    z.next_in = const_cast<unsigned char*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<unsigned char> sample_data() {
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    std::vector<unsigned char> data;
    // Text-like runs, random bytes and long repeats, so every block kind and code path shows up.
    for (int part = 0; part < 60; ++part) {
        const size_t kind = rng() % 3;
        const size_t length = 1000 + rng() % 20000;
        for (size_t i = 0; i < length; ++i) {
            // The text has 14 characters, so the index 0 to 13 never picks the terminating zero.
            if (kind == 0) {
                data.push_back(static_cast<unsigned char>("mongosh shell "[rng() % 14]));
            } else if (kind == 1) {
                data.push_back(static_cast<unsigned char>(rng()));
            } else {
                // Copies the byte 20000 places back, a distance within the 32 KiB window, so zlib
                // can encode it as far matches. Until the data is longer than that, the first byte
                // is repeated.
                data.push_back(data.empty() ? 'x' : data[data.size() > 20000 ? data.size() - 20000 : 0]);
            }
        }
    }
    return data;
}

// The Deflate64 decoder shares everything but its tables with classic
// Deflate, so zlib's streams (every level and strategy) check that path;
// the 7z-made Deflate64 archive of the unpacking table checks the rest.
TEST(Inflate, DecodesZlibStreamsOfEveryStrategyWhateverTheReadSize) {
    const auto data = sample_data();
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (int level : {0, 1, 6, 9}) {
        for (int strategy : strategies) {
            const auto packed = raw_deflate(data, level, strategy);
            // Reads of 7 bytes make codes and stored runs straddle refills; the large step does
            // not limit reads in the same way.
            for (size_t step : {size_t{1} << 20, size_t{7}}) {
                MemorySource source(packed, step);
                std::vector<unsigned char> out;
                auto result = inflate_stream(DeflateVariant::Classic, source, [&](std::span<const unsigned char> b) {
                    out.insert(out.end(), b.begin(), b.end());
                    return webshell::ok();
                });
                ASSERT_TRUE(result.has_value()) << level << "/" << strategy << ": " << result.error().message;
                ASSERT_EQ(out, data) << level << "/" << strategy;
            }
        }
    }
}

TEST(Inflate, ATruncatedOrDamagedStreamFails) {
    const auto data = sample_data();
    auto packed = raw_deflate(data, 6, Z_DEFAULT_STRATEGY);
    auto sink = [](std::span<const unsigned char>) { return webshell::ok(); };
    std::vector<unsigned char> truncated(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    MemorySource short_source(truncated, 4096);
    EXPECT_FALSE(inflate_stream(DeflateVariant::Deflate64, short_source, sink).has_value());
    std::vector<unsigned char> bad_type = {0x07};  // final block of the reserved type 3
    MemorySource bad_source(bad_type, 1);
    EXPECT_EQ(inflate_stream(DeflateVariant::Deflate64, bad_source, sink).error().message, "invalid block type");
}

}  // namespace
}  // namespace tarnwick_desktop_lib::shell_module
