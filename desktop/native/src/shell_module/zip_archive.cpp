/*
 * Parses a ZIP archive from a file descriptor and unpacks single entries as streams. Reading
 * starts at the end of the file, where the end record or its ZIP64 counterpart points to the
 * central directory, whose headers become ZipEntryInfo values. Opening an entry checks its local
 * header and works out where its data begins. Copying then pulls compressed bytes through a
 * RangeSource into the decoder for the entry's method, whose output passes a size and CRC-32 check
 * on its way to the caller's sink. Entries borrow the archive's descriptor, so the archive must
 * outlive them.
 */
#include "shell_module/zip_archive.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "shell_module/inflate64.h"

namespace tarnwick_desktop_lib::shell_module {
namespace {

using webshell::fail;
using webshell::Result;
using webshell::Status;

// Record signatures as u32 reads them: the file bytes 50 4b 05 06 give 0x06054b50.
constexpr uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;

// Method numbers as archives record them. A new one needs a case in both method_supported and
// ZipEntry::copy_to.
enum Method : uint16_t {
    kStored = 0,
    kDeflate = 8,
    kDeflate64 = 9,
    kBzip2 = 12,
    kLzma = 14,
    kZstd = 93,
    kXz = 95,
};

constexpr size_t kChunk = 64 * 1024;

// These three assemble little-endian numbers byte by byte, so neither alignment nor the host's
// byte order matters: the bytes 34 12 give 0x1234. The caller must have checked that the bytes are
// there.
uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; otherwise it would promote to a signed
    // int, which cannot hold a top byte of 0x80 or more shifted by 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t u64(const unsigned char* p) { return u32(p) | (static_cast<uint64_t>(u32(p + 4)) << 32); }

std::string errno_text() { return std::strerror(errno); }

// Fills the whole buffer or fails. pread may return less than asked, so the loop moves on by what
// it got; a length of zero succeeds without touching the file.
Status read_at(int fd, uint64_t offset, unsigned char* out, size_t length) {
    while (length > 0) {
        ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno_text());
        }
        // Zero means the end of the file. Without this test the loop would ask for the same bytes
        // for ever.
        if (got == 0) {
            return fail("unexpected end of file");
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        length -= static_cast<size_t>(got);
    }
    return webshell::ok();
}

// Returns the bare unexpected value, so it converts to whatever Result or Status the calling
// function returns.
std::unexpected<webshell::Error> invalid(const std::string& what) { return fail("invalid Zip archive: " + what); }

// The compressed bytes of one entry.
class RangeSource : public ByteSource {
public:
    RangeSource(int fd, uint64_t offset, uint64_t length) : fd_(fd), offset_(offset), left_(length) {}
    Result<size_t> read(std::span<unsigned char> buffer) override {
        // Compared in 64 bits before narrowing, so a large remainder is not cut short where size_t
        // is smaller. Once the range is used up this gives 0, which the decoders take as the end
        // of the input.
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left_));
        if (want == 0) {
            return size_t{0};
        }
        for (;;) {
            ssize_t got = ::pread(fd_, buffer.data(), want, static_cast<off_t>(offset_));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return fail(errno_text());
            }
            // The file ended inside the range. This has to be an error, because returning zero
            // would look like the normal end of the entry.
            if (got == 0) {
                return fail("unexpected end of file");
            }
            offset_ += static_cast<uint64_t>(got);
            left_ -= static_cast<uint64_t>(got);
            // May be less than was asked for, so a caller that needs an exact number of bytes has
            // to loop, as inflate_lzma does for its header.
            return static_cast<size_t>(got);
        }
    }

private:
    int fd_;
    uint64_t offset_;
    uint64_t left_;
};

// Has no end marker to look for: the end of the source's range ends the copy, and the sink checks
// the size.
Status copy_stored(ByteSource& in, const ByteSink& out) {
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        auto got = in.read(buffer);
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            return webshell::ok();
        }
        if (auto w = out(std::span<const unsigned char>(buffer.data(), *got)); !w) {
            return w;
        }
    }
}

Status inflate_zlib(ByteSource& in, const ByteSink& out) {
    z_stream z{};
    // Negative window bits select raw Deflate, the form ZIP uses, with no zlib header or trailing
    // checksum to parse.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return fail("could not start the Deflate decoder");
    }
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    Status result = webshell::ok();
    int code = Z_OK;
    // Errors inside the loop break out rather than return, so that inflateEnd below runs on every
    // path and frees the decoder's memory.
    while (code != Z_STREAM_END) {
        if (z.avail_in == 0) {
            auto got = in.read(input);
            if (!got) {
                result = std::unexpected(got.error());
                break;
            }
            if (*got == 0) {
                result = fail("unexpected end of compressed data");
                break;
            }
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(*got);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        code = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress, not that the data is
        // corrupt, so the loop goes on.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
            result = fail(z.msg != nullptr ? z.msg : "corrupt Deflate stream");
            break;
        }
        size_t produced = output.size() - z.avail_out;
        if (produced > 0) {
            if (auto w = out(std::span<const unsigned char>(output.data(), produced)); !w) {
                result = w;
                break;
            }
        }
    }
    inflateEnd(&z);
    return result;
}

// bzip2 needs at most about 3.6 MiB whatever the stream says (900 kB blocks),
// Deflate and Deflate64 a fixed window; the LZMA family and Zstandard take
// their dictionary or window size from the stream, so those are checked.
Status inflate_bzip2(ByteSource& in, const ByteSink& out) {
    bz_stream bz{};
    // The two zeros ask for no diagnostic output and for the faster of the library's two
    // algorithms rather than the one that saves memory.
    if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) {
        return fail("could not start the bzip2 decoder");
    }
    std::vector<char> input(kChunk);
    std::vector<char> output(kChunk);
    Status result = webshell::ok();
    int code = BZ_OK;
    while (code != BZ_STREAM_END) {
        if (bz.avail_in == 0) {
            // bzlib works on char buffers while ByteSource and ByteSink use unsigned char, hence
            // the casts here and at the output.
            auto got = in.read(std::span<unsigned char>(reinterpret_cast<unsigned char*>(input.data()), input.size()));
            if (!got) {
                result = std::unexpected(got.error());
                break;
            }
            if (*got == 0) {
                result = fail("unexpected end of compressed data");
                break;
            }
            bz.next_in = input.data();
            bz.avail_in = static_cast<unsigned>(*got);
        }
        bz.next_out = output.data();
        bz.avail_out = static_cast<unsigned>(output.size());
        code = BZ2_bzDecompress(&bz);
        if (code != BZ_OK && code != BZ_STREAM_END) {
            result = fail("corrupt bzip2 stream");
            break;
        }
        size_t produced = output.size() - bz.avail_out;
        if (produced > 0) {
            auto bytes = std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(output.data()), produced);
            if (auto w = out(bytes); !w) {
                result = w;
                break;
            }
        }
    }
    BZ2_bzDecompressEnd(&bz);
    return result;
}

// XZ streams, and raw LZMA1 (the ZIP form) once its header has been read.
// A raw stream may end with or without an end marker; without one the
// recorded uncompressed size says where it ends.
Status run_lzma(lzma_stream& lz, ByteSource& in, const ByteSink& out, std::optional<uint64_t> expected_size) {
    // The caller sets up the decoder and also frees it, which is why this function can return from
    // the middle of the loop.
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    uint64_t produced_total = 0;
    bool input_done = false;
    for (;;) {
        if (lz.avail_in == 0 && !input_done) {
            auto got = in.read(input);
            if (!got) {
                return std::unexpected(got.error());
            }
            // Once set this stays set, so the source is not read again and lzma_code is given
            // LZMA_FINISH from here on.
            input_done = *got == 0;
            lz.next_in = input.data();
            lz.avail_in = *got;
        }
        lz.next_out = output.data();
        lz.avail_out = output.size();
        // LZMA_FINISH is needed even for intact XZ data: with LZMA_CONCATENATED the decoder cannot
        // report the end of the stream until it knows that no further stream follows.
        lzma_ret code = lzma_code(&lz, input_done ? LZMA_FINISH : LZMA_RUN);
        size_t produced = output.size() - lz.avail_out;
        if (expected_size) {
            // Cuts off output beyond the recorded size. With 100 bytes recorded and 90 already
            // handed on, a round that yields 30 passes on 10, and the test below then ends the
            // loop.
            produced = static_cast<size_t>(std::min<uint64_t>(produced, *expected_size - produced_total));
        }
        if (produced > 0) {
            if (auto w = out(std::span<const unsigned char>(output.data(), produced)); !w) {
                return w;
            }
            produced_total += produced;
        }
        // Tested before the error codes, so a raw stream without an end marker succeeds as soon as
        // the recorded size is reached, whatever the decoder returned in that round.
        if (code == LZMA_STREAM_END || (expected_size && produced_total == *expected_size)) {
            return webshell::ok();
        }
        // Comes from the XZ decoder, which learns how much memory it needs only from headers
        // inside the stream. Raw LZMA is checked by inflate_lzma before decoding starts.
        if (code == LZMA_MEMLIMIT_ERROR) {
            return fail("the XZ stream needs more than the " + mebibytes(lzma_memlimit_get(&lz)) +
                        " of memory allowed");
        }
        if (code != LZMA_OK) {
            return fail(code == LZMA_BUF_ERROR ? "unexpected end of compressed data" : "corrupt LZMA/XZ stream");
        }
    }
}

Status inflate_xz(ByteSource& in, const ByteSink& out, const UnpackLimits& limits) {
    lzma_stream lz = LZMA_STREAM_INIT;
    // The library itself enforces the memory limit while it decodes. LZMA_CONCATENATED accepts
    // several XZ streams in a row and joins their output.
    if (lzma_stream_decoder(&lz, limits.decoder_memory, LZMA_CONCATENATED) != LZMA_OK) {
        return fail("could not start the XZ decoder");
    }
    // No expected size is passed, since XZ data marks its own end.
    Status result = run_lzma(lz, in, out, std::nullopt);
    lzma_end(&lz);
    return result;
}

Status inflate_lzma(ByteSource& in, const ByteSink& out, const ZipEntryInfo& info, const UnpackLimits& limits) {
    // ZIP's LZMA header: version (2 bytes), properties size (2), properties.
    unsigned char header[4];
    size_t have = 0;
    // The source may return fewer bytes than asked, so both header parts are collected in a loop.
    while (have < sizeof header) {
        auto got = in.read(std::span<unsigned char>(header + have, sizeof header - have));
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            return fail("unexpected end of compressed data");
        }
        have += *got;
    }
    // The two version bytes in front are read but not checked. LZMA1 properties take five bytes:
    // one for the literal and position settings, four for the dictionary size.
    const uint16_t props_size = u16(header + 2);
    if (props_size != 5) {
        return fail("unsupported LZMA properties");
    }
    unsigned char props[5];
    have = 0;
    while (have < sizeof props) {
        auto got = in.read(std::span<unsigned char>(props + have, sizeof props - have));
        if (!got) {
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            return fail("unexpected end of compressed data");
        }
        have += *got;
    }
    // The second element ends the filter list; the library reads on until it meets
    // LZMA_VLI_UNKNOWN.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // With a null allocator this allocates the options with malloc, so each path after a success
    // has to free them.
    if (lzma_properties_decode(&filters[0], nullptr, props, sizeof props) != LZMA_OK) {
        return fail("invalid LZMA properties");
    }
    // The raw decoder allocates the dictionary the header declares, unchecked.
    const uint64_t needed = lzma_raw_decoder_memusage(filters);
    if (needed > limits.decoder_memory) {
        free(filters[0].options);
        return fail("the LZMA stream needs " + mebibytes(needed) + " of memory, more than the " +
                    mebibytes(limits.decoder_memory) + " allowed");
    }
    lzma_stream lz = LZMA_STREAM_INIT;
    lzma_ret started = lzma_raw_decoder(&lz, filters);
    // The decoder needs the options only while it is being set up, so they can go now, whether or
    // not the start succeeded.
    free(filters[0].options);
    if (started != LZMA_OK) {
        return fail("could not start the LZMA decoder");
    }
    Status result = run_lzma(lz, in, out, info.uncompressed_size);
    lzma_end(&lz);
    return result;
}

// Rounds down: 1000 gives 9, as 512 is the largest power of two not above it. Both 0 and 1 give 0.
int floor_log2(uint64_t value) {
    int log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

Status inflate_zstd(ByteSource& in, const ByteSink& out, const UnpackLimits& limits) {
    ZSTD_DStream* zs = ZSTD_createDStream();
    if (zs == nullptr) {
        return fail("could not start the Zstandard decoder");
    }
    // Zstandard takes its window limit as a power of two. Rounding down keeps the window within
    // the budget: 100 MiB gives 26, which allows 64 MiB. The clamp raises budgets under 1 KiB to
    // 10 and caps the exponent at 31.
    const int window_log = std::clamp(floor_log2(limits.decoder_memory), 10, 31);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(zs, ZSTD_d_windowLogMax, window_log))) {
        ZSTD_freeDStream(zs);
        return fail("could not start the Zstandard decoder");
    }
    std::vector<unsigned char> input(ZSTD_DStreamInSize());
    std::vector<unsigned char> output(ZSTD_DStreamOutSize());
    Status result = webshell::ok();
    size_t last = 1;  // 0 once a frame has ended with nothing pending
    for (;;) {
        auto got = in.read(input);
        if (!got) {
            result = std::unexpected(got.error());
            break;
        }
        // Frames may follow one another, so the end of one does not stop the loop; the end of the
        // range does. It is a clean end only if the last call completed a frame, and as last
        // starts at 1, empty data fails too.
        if (*got == 0) {
            if (last != 0) {
                result = fail("unexpected end of compressed data");
            }
            break;
        }
        ZSTD_inBuffer buffer{input.data(), *got, 0};
        while (buffer.pos < buffer.size) {
            ZSTD_outBuffer produced{output.data(), output.size(), 0};
            last = ZSTD_decompressStream(zs, &produced, &buffer);
            if (ZSTD_isError(last)) {
                result = ZSTD_getErrorCode(last) == ZSTD_error_frameParameter_windowTooLarge
                             ? fail("the Zstandard window is larger than the " +
                                    mebibytes(uint64_t{1} << window_log) + " allowed")
                             : fail(ZSTD_getErrorName(last));
                break;
            }
            if (produced.pos > 0) {
                if (auto w = out(std::span<const unsigned char>(output.data(), produced.pos)); !w) {
                    result = w;
                    break;
                }
            }
        }
        // The breaks above leave only the inner loop, so a failure has to end the outer one here.
        if (!result) {
            break;
        }
    }
    ZSTD_freeDStream(zs);
    return result;
}

// Lets open refuse an unknown method before the caller has prepared any output for the entry.
bool method_supported(uint16_t method) {
    switch (method) {
        case kStored:
        case kDeflate:
        case kDeflate64:
        case kBzip2:
        case kLzma:
        case kZstd:
        case kXz:
            return true;
        default:
            return false;
    }
}

// Widens the 32-bit fields that the ZIP64 extra field stands in for.
void apply_zip64_extra(ZipEntryInfo& entry, const unsigned char* extra, size_t length, bool usize32, bool csize32,
                       bool offset32) {
    // The extra field is a run of records, each a 2-byte id, a 2-byte size and that many bytes of
    // data. Records with other ids are skipped.
    size_t pos = 0;
    while (pos + 4 <= length) {
        uint16_t id = u16(extra + pos);
        uint16_t size = u16(extra + pos + 2);
        const unsigned char* field = extra + pos + 4;
        // A record that claims more bytes than are left ends the walk, and the entry keeps its
        // 32-bit values.
        if (pos + 4 + size > length) {
            return;
        }
        if (id == 0x0001) {
            // The 8-byte values come in a fixed order, but only those whose 32-bit field is all
            // ones are present, so positions shift. If just the compressed size and the offset are
            // stood in for, they sit at 0 and 8.
            size_t at = 0;
            if (usize32 && at + 8 <= size) {
                entry.uncompressed_size = u64(field + at);
                at += 8;
            }
            if (csize32 && at + 8 <= size) {
                entry.compressed_size = u64(field + at);
                at += 8;
            }
            if (offset32 && at + 8 <= size) {
                entry.local_header_offset = u64(field + at);
            }
            return;
        }
        pos += 4 + size;
    }
}

}  // namespace

ZipArchive::ZipArchive(int fd, uint64_t file_size, std::vector<ZipEntryInfo> entries)
    : fd_(fd), file_size_(file_size), entries_(std::move(entries)) {}

// Leaves -1 behind, so that only the new object closes the descriptor.
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), file_size_(other.file_size_), entries_(std::move(other.entries_)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    // Without this test, assigning an archive to itself would close the descriptor it goes on
    // using.
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        file_size_ = other.file_size_;
        entries_ = std::move(other.entries_);
    }
    return *this;
}

ZipArchive::~ZipArchive() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<ZipArchive> ZipArchive::read(int fd) {
    // Closes the descriptor on every early return below, so a caller must not close it after a
    // failure either.
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    } closer{fd};
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        return fail(errno_text());
    }
    const uint64_t file_size = static_cast<uint64_t>(end);
    // The end record sits in the last 22 bytes plus a comment of up to 65535.
    const uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 65535);
    std::vector<unsigned char> tail(tail_size);
    if (auto r = read_at(fd, file_size - tail_size, tail.data(), tail.size()); !r) {
        return std::unexpected(r.error());
    }
    std::optional<size_t> eocd;
    // Searches backwards from the last place where 22 bytes still fit. The test comes before the
    // decrement, so offset 0 is tried as well: a file of exactly 22 bytes starts at 1 and looks at
    // 0. A shorter file starts at 0 and skips the loop.
    for (size_t i = tail_size >= 22 ? tail_size - 22 + 1 : 0; i-- > 0;) {
        // The signature bytes may also occur by chance inside the comment, so a match counts only
        // if the comment length it declares fits in what is left.
        if (u32(tail.data() + i) == kEndOfCentralDirectory && i + 22 + u16(tail.data() + i + 20) <= tail_size) {
            eocd = i;
            break;
        }
    }
    if (!eocd) {
        return invalid("Could not find central directory end");
    }
    const unsigned char* e = tail.data() + *eocd;
    // Turns the position in the tail into one in the file. For 100000 bytes the tail starts at
    // 34443, so index 65535 is offset 99978, exactly 22 bytes before the end.
    const uint64_t eocd_offset = file_size - tail_size + *eocd;
    if (u16(e + 4) != 0 || u16(e + 6) != 0) {
        return fail("unsupported Zip archive: Support for multi-disk files is not implemented");
    }
    uint64_t count = u16(e + 10);
    uint64_t cd_size = u32(e + 12);
    uint64_t cd_offset = u32(e + 16);
    // A field of all ones may mean that the real value is in the ZIP64 record, whose locator is
    // the 20 bytes just before this one. Without the locator's signature the values are taken as
    // they stand, as for an archive with exactly 65535 entries.
    if (eocd_offset >= 20 && (count == 0xffff || cd_size == 0xffffffffu || cd_offset == 0xffffffffu)) {
        unsigned char locator[20];
        if (auto r = read_at(fd, eocd_offset - 20, locator, sizeof locator); !r) {
            return std::unexpected(r.error());
        }
        if (u32(locator) == kZip64Locator) {
            unsigned char end64[56];
            if (auto r = read_at(fd, u64(locator + 8), end64, sizeof end64); !r || u32(end64) != kZip64End) {
                return invalid("Could not find ZIP64 central directory end");
            }
            count = u64(end64 + 32);
            cd_size = u64(end64 + 40);
            cd_offset = u64(end64 + 48);
        }
    }
    // Subtracts instead of adding because 64-bit values from the archive could wrap around in a
    // sum. It also keeps the allocation below no larger than the file.
    if (cd_offset > file_size || cd_size > file_size - cd_offset) {
        return invalid("Invalid central directory size or offset");
    }
    std::vector<unsigned char> cd(static_cast<size_t>(cd_size));
    if (auto r = read_at(fd, cd_offset, cd.data(), cd.size()); !r) {
        return std::unexpected(r.error());
    }
    std::vector<ZipEntryInfo> entries;
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The count comes from the archive, so each header must prove to lie inside the directory.
        // Too high a count fails here instead of reading past the buffer.
        if (pos + 46 > cd.size() || u32(cd.data() + pos) != kCentralHeader) {
            return invalid("Invalid Central Directory header");
        }
        const unsigned char* h = cd.data() + pos;
        ZipEntryInfo entry;
        entry.flags = u16(h + 8);
        entry.method = u16(h + 10);
        entry.crc32 = u32(h + 16);
        entry.compressed_size = u32(h + 20);
        entry.uncompressed_size = u32(h + 24);
        const size_t name_len = u16(h + 28);
        const size_t extra_len = u16(h + 30);
        const size_t comment_len = u16(h + 32);
        entry.local_header_offset = u32(h + 42);
        // Checked before the name and extra field are touched, since both lie after the 46 fixed
        // bytes.
        if (pos + 46 + name_len + extra_len + comment_len > cd.size()) {
            return invalid("Invalid Central Directory header");
        }
        entry.name.assign(reinterpret_cast<const char*>(h + 46), name_len);
        // The three flags are worked out from the 32-bit values before the call can overwrite
        // them.
        apply_zip64_extra(entry, h + 46 + name_len, extra_len, entry.uncompressed_size == 0xffffffffu,
                          entry.compressed_size == 0xffffffffu, entry.local_header_offset == 0xffffffffu);
        entries.push_back(std::move(entry));
        pos += 46 + name_len + extra_len + comment_len;
    }
    // Nothing can fail any more, so the closer lets go and the returned archive owns the
    // descriptor.
    closer.fd = -1;
    return ZipArchive(fd, file_size, std::move(entries));
}

Result<ZipEntry> ZipArchive::open(size_t index) const {
    // An index out of range throws here, whereas info() does not check it.
    const ZipEntryInfo& entry = entries_.at(index);
    unsigned char local[30];
    if (auto r = read_at(fd_, entry.local_header_offset, local, sizeof local); !r) {
        return std::unexpected(r.error());
    }
    if (u32(local) != kLocalHeader) {
        return invalid("Invalid local file header");
    }
    if ((entry.flags & 1) != 0) {
        return fail(kPasswordRequiredText);
    }
    if (!method_supported(entry.method)) {
        return fail(kMethodNotSupportedText);
    }
    // The local header has name and extra lengths of its own, which may differ from those in the
    // central directory. With the header at 1000, a 10-byte name and 20 bytes of extra, the data
    // starts at 1060.
    const uint64_t data_offset = entry.local_header_offset + 30 + u16(local + 26) + u16(local + 28);
    if (data_offset > file_size_ || entry.compressed_size > file_size_ - data_offset) {
        return invalid("Entry data extends past the end of the file");
    }
    return ZipEntry(fd_, entry, data_offset);
}

Status ZipEntry::copy_to(const ByteSink& sink, const UnpackLimits& limits) const {
    // Refuses on the declared size alone, before anything is decoded.
    if (info_.uncompressed_size > limits.install_bytes) {
        return fail("the entry declares " + mebibytes(info_.uncompressed_size) + ", more than the " +
                    mebibytes(limits.install_bytes) + " allowed");
    }
    RangeSource source(fd_, data_offset_, info_.compressed_size);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t produced = 0;
    // The checksum is only known at the end; the declared size stops a stream
    // that decodes to far more long before that.
    ByteSink checked = [&](std::span<const unsigned char> bytes) -> Status {
        // The bytes produced so far never exceed the declared size, so the subtraction cannot
        // wrap. With 100 declared and 90 produced, a block of 11 is refused whole and none of it
        // reaches the sink.
        if (bytes.size() > info_.uncompressed_size - produced) {
            return fail("the entry holds more than the " + std::to_string(info_.uncompressed_size) +
                        " bytes it declares");
        }
        produced += bytes.size();
        crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
        // The sink gets the bytes before the checksum is known, so a caller must discard what it
        // has stored if copy_to fails.
        return sink(bytes);
    };
    Status decoded;
    switch (info_.method) {
        case kStored:
            decoded = copy_stored(source, checked);
            break;
        case kDeflate:
            decoded = inflate_zlib(source, checked);
            break;
        case kDeflate64:
            decoded = inflate_stream(DeflateVariant::Deflate64, source, checked);
            break;
        case kBzip2:
            decoded = inflate_bzip2(source, checked);
            break;
        case kLzma:
            decoded = inflate_lzma(source, checked, info_, limits);
            break;
        case kZstd:
            decoded = inflate_zstd(source, checked, limits);
            break;
        case kXz:
            decoded = inflate_xz(source, checked, limits);
            break;
        default:
            return fail(kMethodNotSupportedText);
    }
    if (!decoded) {
        return decoded;
    }
    if (static_cast<uint32_t>(crc) != info_.crc32) {
        return fail(kInvalidChecksumText);
    }
    return webshell::ok();
}

}  // namespace tarnwick_desktop_lib::shell_module
