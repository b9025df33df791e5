// ZIP archives: the central directory, entry names and every decoder, with
// small bounds so a run stays fast.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell_module/enclosed_path.h"
#include "shell_module/zip_archive.h"

namespace sm = tarnwick_desktop_lib::shell_module;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memfd_create("zip-fuzz", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, data, size) == static_cast<ssize_t>(size));
    auto archive = sm::ZipArchive::read(fd);  // owns the descriptor from here on, even on failure
    if (!archive) {
        return 0;
    }
    const sm::UnpackLimits limits{.install_bytes = 4 << 20, .decoder_memory = 16 << 20};
    for (size_t index = 0; index < archive->size() && index < 16; ++index) {
        (void)sm::enclosed_components(archive->info(index).name);
        auto entry = archive->open(index);
        if (!entry) {
            continue;
        }
        uint64_t seen = 0;
        (void)entry->copy_to(
            [&seen](std::span<const unsigned char> bytes) {
                seen += bytes.size();
                return webshell::ok();
            },
            limits);
        FUZZ_CHECK(seen <= entry->info().uncompressed_size);
        FUZZ_CHECK(seen <= limits.install_bytes);
    }
    return 0;
}
