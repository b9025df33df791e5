/*
 * Computes a file's SHA-256 through OpenSSL's EVP interface, one block at a time, so memory use
 * does not grow with the file. DigestFailure tells a failed open from a later failure.
 */
#include "shell_module/file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "shell_module/binary_replace.h"

namespace tarnwick_desktop_lib::shell_module {

std::expected<std::string, DigestFailure> sha256_file_hex(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(DigestFailure{DigestFailure::Stage::Open, errno_message(errno)});
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        ::close(fd);
        return std::unexpected(DigestFailure{DigestFailure::Stage::Read, "SHA-256 is not available"});
    }
    unsigned char block[8192];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        // A signal interrupted the read before it delivered data, so the same read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            // Saved first, because close may change errno.
            const int saved = errno;
            ::close(fd);
            return std::unexpected(DigestFailure{DigestFailure::Stage::Read, errno_message(saved)});
        }
        if (got == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), block, static_cast<size_t>(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, then the low half: the byte 175 gives 10 and 15, written "af". Leading
        // zeros stay, so 5 becomes "05".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace tarnwick_desktop_lib::shell_module
