#include "table_writer.h"

#include <fstream>
#include <sstream>

namespace asset_table_generator {
namespace {

namespace fs = std::filesystem;
using webshell::assets::BuiltAssetTable;
using webshell::assets::DisplacementPair;

// Leaves an unchanged file alone so that the build does not recompile it.
webshell::Status write_if_changed(const fs::path& path, const std::string& content) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == content) {
                return webshell::ok();
            }
        }
    }
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out.flush()) {
            return webshell::fail("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        return webshell::fail("cannot replace " + path.string() + ": " + error.message());
    }
    return webshell::ok();
}

std::string symbol(size_t slot) { return "tarnwick_frontend_stream_" + std::to_string(slot); }

std::string assembler_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

void write_pairs(std::ostringstream& out, const char* name, const std::vector<DisplacementPair>& pairs) {
    if (pairs.empty()) {
        return;
    }
    out << "constexpr webshell::assets::DisplacementPair " << name << "[] = {\n";
    for (const DisplacementPair& pair : pairs) {
        out << "    {" << pair.d1 << "u, " << pair.d2 << "u},\n";
    }
    out << "};\n\n";
}

std::string span_of(const char* name, bool empty, const char* type) {
    return empty ? std::string("std::span<const ") + type + ">()" : std::string(name);
}

}  // namespace

std::string cpp_string_literal(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '-' || c == '_' || c == ' ' || c == '\'' || c == '+' || c == '=';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Three octal digits always end the escape, whatever follows.
            const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                   static_cast<char>('0' + (c & 7))};
            out.append(digits, 4);
        }
    }
    return out + "\"";
}

webshell::Status write_table(const BuiltAssetTable& table, const OutputFiles& out) {
    const auto& assets = table.assets();
    std::string blob;
    std::ostringstream assembly;
    assembly << "# Generated from the front-end export: the Brotli stream of every asset.\n"
             << "    .section .rodata.tarnwick_frontend,\"a\",@progbits\n";
    std::vector<size_t> offsets;
    for (size_t slot = 0; slot < assets.size(); ++slot) {
        offsets.push_back(blob.size());
        const auto& stream = assets[slot].stream;
        blob.append(reinterpret_cast<const char*>(stream.data()), stream.size());
        assembly << "    .globl " << symbol(slot) << "\n"
                 << "    .hidden " << symbol(slot) << "\n"
                 << "    .type " << symbol(slot) << ", @object\n"
                 << "    .size " << symbol(slot) << ", " << stream.size() << "\n"
                 << symbol(slot) << ":\n"
                 << "    .incbin " << assembler_string(fs::absolute(out.blob).string()) << ", " << offsets.back()
                 << ", " << stream.size() << "\n";
    }
    assembly << "    .section .note.GNU-stack,\"\",@progbits\n";

    std::ostringstream source;
    source << "// Generated from the front-end export by asset_table_generator; do not edit.\n"
           << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
           << "#include \"lib/embedded_frontend_table.h\"\n\n"
           << "using namespace std::string_view_literals;\n\n";
    if (!assets.empty()) {
        source << "extern \"C\" {\n";
        for (size_t slot = 0; slot < assets.size(); ++slot) {
            source << "extern const std::uint8_t " << symbol(slot) << "[" << assets[slot].stream.size() << "];\n";
        }
        source << "}\n\n";
    }
    source << "namespace {\n\n";
    write_pairs(source, "kAssetDisplacements", table.asset_displacements());
    write_pairs(source, "kPageDisplacements", table.page_displacements());
    if (!assets.empty()) {
        source << "const webshell::AssetEntry kAssets[] = {\n";
        for (size_t slot = 0; slot < assets.size(); ++slot) {
            source << "    {" << cpp_string_literal(assets[slot].asset_path) << "sv, std::span<const std::uint8_t>("
                   << symbol(slot) << ")},\n";
        }
        source << "};\n\n";
    }
    auto hash_list = [&](const char* name, const std::vector<std::string>& sources) {
        source << "constexpr webshell::CspHashEntry " << name << "[] = {\n";
        for (const std::string& hash : sources) {
            source << "    {webshell::CspHashKind::Script, " << cpp_string_literal(hash) << "sv},\n";
        }
        source << "};\n\n";
    };
    if (!table.global_sources().empty()) {
        hash_list("kGlobalScriptHashes", table.global_sources());
    }
    const auto& pages = table.pages();
    for (size_t slot = 0; slot < pages.size(); ++slot) {
        if (!pages[slot].sources.empty()) {
            hash_list(("kPageHashes" + std::to_string(slot)).c_str(), pages[slot].sources);
        }
    }
    if (!pages.empty()) {
        source << "const webshell::assets::PageHashEntry kPages[] = {\n";
        for (size_t slot = 0; slot < pages.size(); ++slot) {
            std::string list = "kPageHashes" + std::to_string(slot);
            source << "    {" << cpp_string_literal(pages[slot].page_path) << "sv, "
                   << span_of(list.c_str(), pages[slot].sources.empty(), "webshell::CspHashEntry") << "},\n";
        }
        source << "};\n\n";
    }
    source << "}  // namespace\n\n"
           << "namespace tarnwick_desktop_lib {\n\n"
           << "webshell::assets::EmbeddedAssetTableData embedded_frontend_table() {\n"
           << "    constexpr std::uint64_t kHashKey = " << table.hash_key() << "ull;\n"
           << "    return webshell::assets::EmbeddedAssetTableData{\n"
           << "        .asset_map = {"
           << span_of("kAssetDisplacements", table.asset_displacements().empty(), "webshell::assets::DisplacementPair")
           << ", " << span_of("kAssets", assets.empty(), "webshell::AssetEntry") << ", kHashKey},\n"
           << "        .global_script_hashes = "
           << span_of("kGlobalScriptHashes", table.global_sources().empty(), "webshell::CspHashEntry") << ",\n"
           << "        .page_script_hashes = {"
           << span_of("kPageDisplacements", table.page_displacements().empty(), "webshell::assets::DisplacementPair")
           << ", " << span_of("kPages", pages.empty(), "webshell::assets::PageHashEntry") << ", kHashKey},\n"
           << "    };\n}\n\n}  // namespace tarnwick_desktop_lib\n";

    if (auto done = write_if_changed(out.blob, blob); !done) {
        return done;
    }
    if (auto done = write_if_changed(out.assembly, assembly.str()); !done) {
        return done;
    }
    return write_if_changed(out.source, source.str());
}

}  // namespace asset_table_generator
