#pragma once
// Writes a built asset table as C++ constant tables plus an assembler file
// that embeds the compressed streams with .incbin (no multi-megabyte array in
// source).
#include <filesystem>
#include <string>

#include "assets/table_builder.h"
#include "core/error.h"

namespace asset_table_generator {

struct OutputFiles {
    std::filesystem::path source;    // the C++ tables
    std::filesystem::path assembly;  // .incbin of the blob, one symbol per stream
    std::filesystem::path blob;      // every stream, one after the other
};

webshell::Status write_table(const webshell::assets::BuiltAssetTable& table, const OutputFiles& out);

// A C++ string literal for bytes of any kind.
std::string cpp_string_literal(std::string_view bytes);

}  // namespace asset_table_generator
