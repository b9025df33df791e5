/*
 * Turns a front-end export into an in-memory asset table: compressed files and script hashes, each
 * placed by a minimal perfect hash. from_export reads the directory and hands over to from_files,
 * which gathers keys and hashes, searches for one hash_key that lays out both maps, fills the
 * slots and finally calls make_view. The view refers to vectors inside the object, so it is built
 * only when they have their final contents, and the object stays at one address behind a
 * unique_ptr.
 */
#include "assets/table_builder.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <numeric>

#include "assets/inline_scripts.h"
#include "assets/request_rules.h"

namespace webshell::assets {
namespace {

namespace fs = std::filesystem;

constexpr int kBrotliQualitySmallest = 11;
constexpr int kBrotliQualityFast = 4;
constexpr int kBrotliWindow = 22;
// Keys per displacement pair.
constexpr size_t kBucketSize = 5;
// The first hash_key tried; later tries step from it. A fixed start keeps the
// build reproducible.
constexpr uint64_t kFirstHashKey = 0x7461726e7769636bULL;  // "tarnwick"
constexpr int kHashKeyTries = 1000;

Result<std::vector<uint8_t>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail("cannot open " + path.string());
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return fail("cannot read " + path.string() + ": " + error.message());
    }
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A short read, for instance because the file shrank after its size was taken, is an error;
    // otherwise the rest of the buffer would pass as zero bytes of content.
    if (static_cast<uint64_t>(in.gcount()) != size) {
        return fail("cannot read " + path.string());
    }
    return bytes;
}

// Borrows the bytes: the vector must outlive the view and must not be resized meanwhile.
std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Result<std::vector<ExportFile>> read_export(const fs::path& root) {
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return fail("the front-end export " + root.string() + " is not a directory");
    }
    std::vector<ExportFile> files;
    // A failed increment sets error and leaves the iterator at the end, so the check after the
    // loop is what tells a broken walk from a finished one.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        auto bytes = read_file(it->path());
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        // With root "out", the file "out/js/a.js" becomes "/js/a.js"; generic_string gives forward
        // slashes on any platform.
        files.push_back(ExportFile{"/" + it->path().lexically_relative(root).generic_string(), std::move(*bytes)});
    }
    if (error) {
        return fail("cannot walk " + root.string() + ": " + error.message());
    }
    // Directory iteration has no defined order. Sorting fixes the order of the keys, and with it
    // the layout, for the same set of files.
    std::ranges::sort(files, {}, &ExportFile::asset_path);
    return files;
}

// An empty result means failure. It cannot be mistaken for success, as even empty input compresses
// to a non-empty Brotli stream.
std::vector<uint8_t> brotli_compress(std::span<const uint8_t> bytes, Compression compression) {
    const int quality = compression == Compression::Smallest ? kBrotliQualitySmallest : kBrotliQualityFast;
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    // Passed in as the buffer's capacity and changed by the encoder to the number of bytes
    // written, which the resize below relies on.
    size_t size = out.size();
    if (!BrotliEncoderCompress(quality, kBrotliWindow, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                               out.data())) {
        out.clear();
        return out;
    }
    out.resize(size);
    return out;
}

std::string sha256_hash_source(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
    // Base64 writes 4 characters for every 3 bytes, rounded up, plus a terminating NUL. The 32
    // bytes of SHA-256 give 44 characters; the returned length leaves out the NUL.
    unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64), static_cast<size_t>(length)) + "'";
}

// Hash and displace: g puts each key in a bucket, then each bucket gets the first pair (d1, d2)
// that sends all its keys to free, different slots. There are as many slots as keys, so a finished
// layout fills every slot once. Keys must be distinct: two equal keys get the same slot under
// every pair, so no layout would be found.
std::optional<PerfectHashLayout> layout_perfect_hash(const std::vector<std::string>& keys, uint64_t hash_key) {
    PerfectHashLayout layout;
    const size_t n = keys.size();
    // No keys is a success with an empty layout, not nullopt; an export without HTML pages depends
    // on this. It also keeps pair_count, a divisor below, above zero.
    if (n == 0) {
        return layout;
    }
    // Rounds up: 5 keys make 1 bucket, 6 make 2 and 11 make 3.
    const size_t pair_count = (n + kBucketSize - 1) / kBucketSize;
    std::vector<KeyHashes> hashes;
    hashes.reserve(n);
    std::vector<std::vector<size_t>> buckets(pair_count);
    for (size_t i = 0; i < n; ++i) {
        hashes.push_back(key_hashes(keys[i], hash_key));
        buckets[hashes.back().g % pair_count].push_back(i);
    }
    std::vector<size_t> order(pair_count);
    std::iota(order.begin(), order.end(), 0);
    // Large buckets are hardest to place, so they go first while most slots are free. The stable
    // sort keeps buckets of equal size in index order, which keeps the layout repeatable.
    std::ranges::stable_sort(order, [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

    layout.displacements.resize(pair_count);
    layout.slot_of_key.resize(n);
    std::vector<bool> taken(n, false);
    std::vector<uint32_t> trial;
    const auto slots = static_cast<uint32_t>(n);
    for (size_t bucket : order) {
        const auto& members = buckets[bucket];
        if (members.empty()) {
            continue;
        }
        bool placed = false;
        for (uint32_t d1 = 0; d1 < slots && !placed; ++d1) {
            for (uint32_t d2 = 0; d2 < slots && !placed; ++d2) {
                trial.clear();
                bool fits = true;
                for (size_t key : members) {
                    uint32_t slot = displaced_slot(hashes[key], DisplacementPair{d1, d2}, slots);
                    // trial holds the slots of this bucket's earlier keys. taken changes only once
                    // the whole bucket fits, so a rejected pair leaves nothing to undo.
                    if (taken[slot] || std::ranges::find(trial, slot) != trial.end()) {
                        fits = false;
                        break;
                    }
                    trial.push_back(slot);
                }
                if (!fits) {
                    continue;
                }
                for (size_t k = 0; k < members.size(); ++k) {
                    taken[trial[k]] = true;
                    layout.slot_of_key[members[k]] = trial[k];
                }
                layout.displacements[bucket] = DisplacementPair{d1, d2};
                placed = true;
            }
        }
        if (!placed) {
            return std::nullopt;
        }
    }
    return layout;
}

Result<std::unique_ptr<BuiltAssetTable>> BuiltAssetTable::from_export(const fs::path& root, Compression compression) {
    auto files = read_export(root);
    if (!files) {
        return std::unexpected(files.error());
    }
    return from_files(std::move(*files), compression);
}

Result<std::unique_ptr<BuiltAssetTable>> BuiltAssetTable::from_files(std::vector<ExportFile> files,
                                                                     Compression compression) {
    std::unique_ptr<BuiltAssetTable> built(new BuiltAssetTable());
    std::vector<std::string> asset_keys;
    std::vector<std::string> page_keys;
    std::vector<std::vector<std::string>> page_sources;
    for (const ExportFile& file : files) {
        // Has to come before the layout search: with a repeated key every hash_key would fail, and
        // the error would not name the file.
        if (std::ranges::find(asset_keys, file.asset_path) != asset_keys.end()) {
            return fail("the export has two files named " + file.asset_path);
        }
        asset_keys.push_back(file.asset_path);
        if (file.asset_path.ends_with(".js")) {
            built->global_sources_.push_back(sha256_hash_source(as_text(file.bytes)));
        }
        if (is_html_page(file.asset_path)) {
            std::vector<std::string> sources;
            for (std::string_view script : inline_scripts(as_text(file.bytes))) {
                // The browser matches an inline script's hash against its text after HTML parsing,
                // so that form is hashed here, while .js files above are hashed as raw bytes.
                sources.push_back(sha256_hash_source(script_text_as_parsed(script)));
            }
            page_keys.push_back(file.asset_path);
            page_sources.push_back(std::move(sources));
        }
    }

    // One hash_key serves both maps.
    std::optional<PerfectHashLayout> asset_layout;
    std::optional<PerfectHashLayout> page_layout;
    uint64_t hash_key = kFirstHashKey;
    // A key counts only if both layouts succeed, and the page layout is not tried when the asset
    // layout fails. The sum wraps modulo 2^64; as the step is odd, no key repeats within the
    // tries.
    for (int attempt = 0; attempt < kHashKeyTries; ++attempt, hash_key += 0x9e3779b97f4a7c15ULL) {
        asset_layout = layout_perfect_hash(asset_keys, hash_key);
        page_layout = asset_layout ? layout_perfect_hash(page_keys, hash_key) : std::nullopt;
        if (asset_layout && page_layout) {
            break;
        }
    }
    if (!asset_layout || !page_layout) {
        return fail("no perfect-hash layout found for the export");
    }
    built->hash_key_ = hash_key;
    built->asset_displacements_ = asset_layout->displacements;
    built->page_displacements_ = page_layout->displacements;

    built->assets_.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<uint8_t> stream = brotli_compress(files[i].bytes, compression);
        if (stream.empty()) {
            return fail("cannot compress " + files[i].asset_path);
        }
        // asset_keys was filled in the order of files, so index i means the same file in both. The
        // slots form a permutation, so each resized element is assigned exactly once.
        built->assets_[asset_layout->slot_of_key[i]] = SlotAsset{files[i].asset_path, std::move(stream)};
    }
    built->pages_.resize(page_keys.size());
    for (size_t i = 0; i < page_keys.size(); ++i) {
        built->pages_[page_layout->slot_of_key[i]] = Page{page_keys[i], std::move(page_sources[i])};
    }
    built->make_view();
    return built;
}

// Works from the inside out: each entry vector is complete before anything refers to it, since
// later growth could move its elements and leave the view dangling. Any change to the owned data
// needs another call.
void BuiltAssetTable::make_view() {
    asset_entries_.clear();
    for (const SlotAsset& asset : assets_) {
        asset_entries_.push_back(AssetEntry{asset.asset_path, asset.stream});
    }
    global_entries_.clear();
    for (const std::string& source : global_sources_) {
        global_entries_.push_back(CspHashEntry{CspHashKind::Script, source});
    }
    // Sized before the loop, so the outer vector does not reallocate while page_entries_ collects
    // references to its lists.
    page_entry_lists_.assign(pages_.size(), {});
    page_entries_.clear();
    for (size_t i = 0; i < pages_.size(); ++i) {
        for (const std::string& source : pages_[i].sources) {
            page_entry_lists_[i].push_back(CspHashEntry{CspHashKind::Script, source});
        }
        page_entries_.push_back(PageHashEntry{pages_[i].page_path, page_entry_lists_[i]});
    }
    table_ = std::make_unique<EmbeddedAssetTable>(EmbeddedAssetTableData{
        .asset_map = AssetMap{asset_displacements_, asset_entries_, hash_key_},
        .global_script_hashes = global_entries_,
        .page_script_hashes = PageHashMap{page_displacements_, page_entries_, hash_key_},
    });
}

}  // namespace webshell::assets
