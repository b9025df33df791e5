#pragma once
// Builds the asset table from a front-end export directory: used by the
// build-time generator, and by tests that make an export of their own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_table.h"
#include "core/error.h"

namespace webshell::assets {

struct ExportFile {
    std::string asset_path;  // "/" + the path under the export root
    std::vector<uint8_t> bytes;
};

// Every regular file under root (names beginning with "." too), sorted by path.
Result<std::vector<ExportFile>> read_export(const std::filesystem::path& root);

// Smallest: the shipped table, built once at build time. Fast: a table built at each
// start of a test build from a test's own export, where quality 11 costs seconds of CPU.
enum class Compression { Smallest, Fast };

std::vector<uint8_t> brotli_compress(std::span<const uint8_t> bytes, Compression compression = Compression::Smallest);

// "'sha256-" + standard Base64 of the SHA-256 digest + "'".
std::string sha256_hash_source(std::string_view bytes);

// A minimal perfect-hash layout for a set of distinct keys.
struct PerfectHashLayout {
    std::vector<DisplacementPair> displacements;
    std::vector<uint32_t> slot_of_key;  // slot_of_key[i] is where keys[i] goes
};

// The layout under hash_key, or nothing when some bucket finds no pair.
std::optional<PerfectHashLayout> layout_perfect_hash(const std::vector<std::string>& keys, uint64_t hash_key);

// An owned table and the view over it. The view refers into this object.
class BuiltAssetTable {
public:
    struct Page {
        std::string page_path;
        std::vector<std::string> sources;  // document order
    };

    static Result<std::unique_ptr<BuiltAssetTable>> from_files(std::vector<ExportFile> files,
                                                               Compression compression = Compression::Smallest);
    static Result<std::unique_ptr<BuiltAssetTable>> from_export(const std::filesystem::path& root,
                                                                Compression compression = Compression::Smallest);

    const EmbeddedAssetTable& table() const { return *table_; }
    uint64_t hash_key() const { return hash_key_; }

    // The layout in slot order, for the generator to write out.
    struct SlotAsset {
        std::string asset_path;
        std::vector<uint8_t> stream;
    };
    const std::vector<SlotAsset>& assets() const { return assets_; }
    const std::vector<std::string>& global_sources() const { return global_sources_; }
    const std::vector<Page>& pages() const { return pages_; }
    const std::vector<DisplacementPair>& asset_displacements() const { return asset_displacements_; }
    const std::vector<DisplacementPair>& page_displacements() const { return page_displacements_; }

    BuiltAssetTable(const BuiltAssetTable&) = delete;
    BuiltAssetTable& operator=(const BuiltAssetTable&) = delete;

private:
    BuiltAssetTable() = default;
    void make_view();

    uint64_t hash_key_ = 0;
    std::vector<SlotAsset> assets_;
    std::vector<std::string> global_sources_;
    std::vector<Page> pages_;
    std::vector<DisplacementPair> asset_displacements_;
    std::vector<DisplacementPair> page_displacements_;
    // What the view's spans point at.
    std::vector<AssetEntry> asset_entries_;
    std::vector<CspHashEntry> global_entries_;
    std::vector<std::vector<CspHashEntry>> page_entry_lists_;
    std::vector<PageHashEntry> page_entries_;
    std::unique_ptr<EmbeddedAssetTable> table_;
};

}  // namespace webshell::assets
