#pragma once
// A reader of ZIP archives built for the unpacker: the central directory in
// its own order, one entry opened by index, and each entry's bytes
// decompressed (stored, Deflate, Deflate64, bzip2, LZMA, XZ, Zstandard) with
// its CRC-32 checked at the end. Names are kept as raw bytes, so a NUL inside
// one stays visible to the path rules.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "shell_module/byte_stream.h"
#include "shell_module/unpack_limits.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr const char* kPasswordRequiredText = "Password required to decrypt file";
inline constexpr const char* kMethodNotSupportedText = "Compression method not supported";
inline constexpr const char* kInvalidChecksumText = "Invalid checksum";

struct ZipEntryInfo {
    std::string name;  // raw bytes of the central-directory name
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;
};

class ZipEntry;

class ZipArchive {
public:
    // Reads the central directory of an open archive file (takes the descriptor).
    static webshell::Result<ZipArchive> read(int fd);
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    size_t size() const { return entries_.size(); }
    const ZipEntryInfo& info(size_t index) const { return entries_[index]; }

    // Checks the local header, the encryption flag and the method.
    webshell::Result<ZipEntry> open(size_t index) const;

private:
    ZipArchive(int fd, uint64_t file_size, std::vector<ZipEntryInfo> entries);
    int fd_ = -1;
    uint64_t file_size_ = 0;
    std::vector<ZipEntryInfo> entries_;
};

class ZipEntry {
public:
    const ZipEntryInfo& info() const { return info_; }
    // Streams the decompressed bytes to the sink; fails with "Invalid checksum"
    // when the CRC-32 of what was produced is not the recorded one. An entry
    // whose declared size is over `install_bytes`, whose decoder would need
    // more than `decoder_memory`, or whose data runs past its declared size
    // fails without handing the sink more than the declared size.
    webshell::Status copy_to(const ByteSink& sink, const UnpackLimits& limits = {}) const;

private:
    friend class ZipArchive;
    ZipEntry(int fd, ZipEntryInfo info, uint64_t data_offset) : fd_(fd), info_(std::move(info)), data_offset_(data_offset) {}
    int fd_;
    ZipEntryInfo info_;
    uint64_t data_offset_;
};

}  // namespace tarnwick_desktop_lib::shell_module
