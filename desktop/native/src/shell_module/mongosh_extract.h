#pragma once
// The two unpackers of the mongosh installer. Each takes the one file named
// "mongosh" out of a verified archive and puts it at the binary path. The new
// binary is written beside the old one and moved over it in one rename, so a
// failed unpack never leaves a half-written binary behind and a running shell
// keeps its file.
#include <filesystem>
#include <string>

#include "core/error.h"
#include "shell_module/unpack_limits.h"

namespace tarnwick_desktop_lib::shell_module {

inline constexpr const char* kTempExtractDirName = "temp_extract";
inline constexpr const char* kBinaryName = "mongosh";

inline constexpr const char* kOpenArchiveFailed = "Failed to open downloaded file";
inline constexpr const char* kCreateExtractDirFailed = "Failed to create temporary extraction directory";
inline constexpr const char* kExtractArchiveFailed = "Failed to extract archive";
inline constexpr const char* kReadDirEntryFailed = "Failed to read directory entry";
inline constexpr const char* kCopyBinaryFailed = "Failed to copy mongosh binary";
inline constexpr const char* kNotInExtractedFiles = "Could not find mongosh binary in the extracted files";
inline constexpr const char* kReadZipFailed = "Failed to read ZIP archive";
inline constexpr const char* kAccessZipEntryFailed = "Failed to access file in archive";
inline constexpr const char* kUnsafeZipPath = "Unsafe path in archive \u2014 refusing to extract";
inline constexpr const char* kCreateOutputFailed = "Failed to create output file";
inline constexpr const char* kExtractFileFailed = "Failed to extract file";
inline constexpr const char* kNotInZip = "Could not find mongosh binary in the ZIP archive";

// An installer failure text followed by what caused it.
inline std::string with_cause(const char* text, const std::string& cause) { return std::string(text) + ": " + cause; }

// Unpacks the whole archive into `temp_extract` in the mongosh directory
// (entries with a ".." component skipped, a leading "/" dropped, nothing
// written outside it through links), takes the first regular file named
// "mongosh" of a depth-first walk, and removes `temp_extract` again. Fails
// before writing an entry that would take the unpack past `install_bytes`.
webshell::Status extract_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& mongosh_dir,
                                const std::filesystem::path& binary_path, const UnpackLimits& limits = {});

// Goes through the entries in central-directory order: an unsafe name stops
// the run, the first entry whose last component is "mongosh" is extracted and
// ends it; later entries are not looked at.
webshell::Status extract_zip(const std::filesystem::path& archive, const std::filesystem::path& binary_path,
                             const UnpackLimits& limits = {});

}  // namespace tarnwick_desktop_lib::shell_module
