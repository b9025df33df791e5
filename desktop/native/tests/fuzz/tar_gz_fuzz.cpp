// tar.gz archives through the whole unpacker, into a scratch folder, with a
// small bound on what may be written.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz_support.h"
#include "shell_module/mongosh_extract.h"

namespace sm = tarnwick_desktop_lib::shell_module;
namespace fs = std::filesystem;

namespace {

// The folder is made on the first call and shared by later runs in the process, so a run has to
// clear what it unpacked.
const fs::path& root() {
    static const fs::path dir = [] {
        fs::path made = fuzz_scratch_dir("tgz-fuzz");
        fs::create_directories(made / "mongosh");
        fs::create_directories(made / "outside");
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path archive = root() / "download.tgz";
    {
        // The inner scope closes the stream, which writes out buffered bytes before the unpacker
        // opens the file.
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const fs::path dir = root() / "mongosh";
    (void)sm::extract_tar_gz(archive, dir, dir / "mongosh", sm::UnpackLimits{.install_bytes = 1 << 20});
    // The result was dropped, so this must hold after a refused archive as well as a good one.
    FUZZ_CHECK(!fs::exists(dir / sm::kTempExtractDirName));
    FUZZ_CHECK(fs::is_empty(root() / "outside"));
    // An entry that escapes into the scratch root itself shows up as an unexpected name.
    for (const auto& entry : fs::directory_iterator(root())) {
        const auto name = entry.path().filename();
        FUZZ_CHECK(name == "mongosh" || name == "outside" || name == "download.tgz");
    }
    std::error_code ignored;
    fs::remove_all(dir / "mongosh", ignored);
    return 0;
}
