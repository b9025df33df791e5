/*
 * Looks up compiled-in files by path and unpacks them on demand. A request goes from the
 * perfect-hash map to the entry's Brotli stream and through the streaming decoder into a fresh
 * vector. Nothing decoded is kept here, so each call pays for decoding again. An unknown path and
 * a stream that fails to decode both come back as nothing.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace webshell::assets {
namespace {

constexpr size_t kDecodePiece = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<uint8_t>> decode_brotli_stream(std::span<const uint8_t> stream) {
    // The deleter ties the decoder to this scope, so each early return below also frees it.
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::vector<uint8_t> output;
    output.reserve(stream.size());
    std::array<uint8_t, kDecodePiece> piece;
    size_t available_in = stream.size();
    const uint8_t* next_in = stream.data();
    while (true) {
        // The output window starts afresh each round, while available_in and next_in carry over,
        // so decoding resumes where it stopped. A 10000-byte file arrives as 4096, 4096 and 1808
        // bytes.
        size_t available_out = piece.size();
        uint8_t* next_out = piece.data();
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        output.insert(output.end(), piece.data(), next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean it is not the stream we stored.
                if (available_in != 0) {
                    return std::nullopt;
                }
                return output;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input is consumed
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> EmbeddedAssetTable::get_embedded_asset(std::string_view path) const {
    const AssetEntry* entry = data_.asset_map.find(path);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return decode_brotli_stream(entry->brotli_stream);
}

std::span<const AssetEntry> EmbeddedAssetTable::iter_embedded_assets() const { return data_.asset_map.entries; }

CspHashSequence EmbeddedAssetTable::csp_hashes_for_page(std::string_view page_path) const {
    const PageHashEntry* page = data_.page_script_hashes.find(page_path);
    // A page without an entry gets an empty span, leaving just the global script hashes.
    return CspHashSequence(data_.global_script_hashes,
                           page != nullptr ? page->hashes : std::span<const CspHashEntry>());
}

}  // namespace webshell::assets
