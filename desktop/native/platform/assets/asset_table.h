#pragma once
// The front-end's files compiled into the executable: a perfect-hash map from
// URL path to a Brotli stream, the hash sources of every script file, and a
// perfect-hash map from each page to the hash sources of its inline scripts.
// The record refers to constant data and owns none of it; copying it copies
// the references.
#include <span>

#include "assets/perfect_hash.h"
#include "core/context.h"

namespace webshell::assets {

struct PageHashEntry {
    std::string_view page_path;
    std::span<const CspHashEntry> hashes;  // document order
};

using AssetMap = PerfectHashMap<AssetEntry, &AssetEntry::asset_path>;
using PageHashMap = PerfectHashMap<PageHashEntry, &PageHashEntry::page_path>;

struct EmbeddedAssetTableData {
    AssetMap asset_map;
    std::span<const CspHashEntry> global_script_hashes;
    PageHashMap page_script_hashes;
};

class EmbeddedAssetTable final : public AssetProvider {
public:
    explicit EmbeddedAssetTable(EmbeddedAssetTableData data) : data_(data) {}

    std::optional<std::vector<uint8_t>> get_embedded_asset(std::string_view path) const override;
    std::span<const AssetEntry> iter_embedded_assets() const override;
    CspHashSequence csp_hashes_for_page(std::string_view page_path) const override;

    const EmbeddedAssetTableData& data() const { return data_; }

private:
    EmbeddedAssetTableData data_;
};

// Decodes one complete Brotli stream, or nothing when it does not decode
// (corrupt, truncated, or followed by stray bytes).
std::optional<std::vector<uint8_t>> decode_brotli_stream(std::span<const uint8_t> stream);

}  // namespace webshell::assets
