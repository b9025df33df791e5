// Our own inflater: Deflate64 for crashes, classic Deflate against zlib.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "shell_module/inflate64.h"

namespace sm = tarnwick_desktop_lib::shell_module;

namespace {

class BytesSource : public sm::ByteSource {
public:
    BytesSource(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    webshell::Result<size_t> read(std::span<unsigned char> buffer) override {
        // Small reads, to reach the code that waits for more input.
        const size_t n = std::min({buffer.size(), left_, size_t{7}});
        std::copy_n(data_, n, buffer.data());
        data_ += n;
        left_ -= n;
        return n;
    }

private:
    const uint8_t* data_;
    size_t left_;
};

constexpr size_t kMaxOutput = 256 * 1024;

// zlib's answer for a raw stream: its bytes, or nothing when zlib refuses it.
std::optional<std::vector<unsigned char>> zlib_inflate(const uint8_t* data, size_t size, bool& too_long) {
    z_stream z{};
    FUZZ_CHECK(inflateInit2(&z, -MAX_WBITS) == Z_OK);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    // Kept between runs: fresh megabytes for every input would be most of the time spent.
    static std::vector<unsigned char> buffer(kMaxOutput + 1);
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    int code = inflate(&z, Z_FINISH);
    std::vector<unsigned char> out(buffer.begin(), buffer.end() - z.avail_out);
    inflateEnd(&z);
    too_long = out.size() > kMaxOutput;
    if (code != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto variant : {sm::DeflateVariant::Deflate64, sm::DeflateVariant::Classic}) {
        BytesSource source(data, size);
        std::vector<unsigned char> produced;
        auto result = sm::inflate_stream(variant, source, [&produced](std::span<const unsigned char> bytes) {
            if (produced.size() + bytes.size() > kMaxOutput) {
                return webshell::Status(webshell::fail("enough"));
            }
            produced.insert(produced.end(), bytes.begin(), bytes.end());
            return webshell::ok();
        });
        if (variant == sm::DeflateVariant::Classic) {
            bool too_long = false;
            auto expected = zlib_inflate(data, size, too_long);
            if (!too_long && produced.size() <= kMaxOutput) {
                FUZZ_CHECK(result.has_value() == expected.has_value());
                if (expected) {
                    FUZZ_CHECK(produced == *expected);
                }
            }
        }
    }
    return 0;
}
