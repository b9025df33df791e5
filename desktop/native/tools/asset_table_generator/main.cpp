// Build-time tool: turns the front-end export into the executable's asset table.
// Usage: asset_table_generator <export-dir> <out.cpp> <out.S> <out.bin>
#include <cstdio>

#include "table_writer.h"

// Exits with 2 for a wrong call and 1 when reading or writing fails, so a build step can stop on
// either.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <export-dir> <out.cpp> <out.S> <out.bin>\n", argv[0]);
        return 2;
    }
    // The whole export is read before anything is written, so a bad export leaves the earlier
    // outputs as they were.
    auto built = webshell::assets::BuiltAssetTable::from_export(argv[1]);
    if (!built) {
        std::fprintf(stderr, "asset_table_generator: %s\n", built.error().message.c_str());
        return 1;
    }
    // The paths go by position in the order of the usage text; swapping two would still compile.
    auto written = asset_table_generator::write_table(**built, {argv[2], argv[3], argv[4]});
    if (!written) {
        std::fprintf(stderr, "asset_table_generator: %s\n", written.error().message.c_str());
        return 1;
    }
    const auto& table = (*built)->table();
    std::size_t stream_bytes = 0;
    for (const auto& entry : table.iter_embedded_assets()) {
        stream_bytes += entry.brotli_stream.size();
    }
    std::printf("asset table: %zu files (%zu bytes of streams), %zu script hashes, %zu pages\n",
                table.iter_embedded_assets().size(), stream_bytes, table.data().global_script_hashes.size(),
                table.data().page_script_hashes.entries.size());
    return 0;
}
