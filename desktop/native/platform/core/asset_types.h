#pragma once
// What the embedded front-end table hands out: entries that refer to constant
// data living as long as the process (nothing here owns anything).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace webshell {

// Which policy directive a hash source belongs to.
enum class CspHashKind : uint8_t { Script, Style };

struct CspHashEntry {
    CspHashKind kind = CspHashKind::Script;
    std::string_view source;  // "'sha256-<44 Base64 characters>'"
};

struct AssetEntry {
    std::string_view asset_path;             // "/index.html"
    std::span<const uint8_t> brotli_stream;  // the stored stream, not decoded
};

// The hash sources of one page: the shared list, then the page's own list.
class CspHashSequence {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CspHashEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const CspHashEntry*;
        using reference = const CspHashEntry&;

        iterator() = default;
        iterator(const CspHashSequence* sequence, size_t index) : sequence_(sequence), index_(index) {}
        reference operator*() const { return (*sequence_)[index_]; }
        pointer operator->() const { return &(*sequence_)[index_]; }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

    private:
        const CspHashSequence* sequence_ = nullptr;
        size_t index_ = 0;
    };

    CspHashSequence() = default;
    CspHashSequence(std::span<const CspHashEntry> global, std::span<const CspHashEntry> page)
        : global_(global), page_(page) {}

    size_t size() const { return global_.size() + page_.size(); }
    bool empty() const { return size() == 0; }
    const CspHashEntry& operator[](size_t index) const {
        return index < global_.size() ? global_[index] : page_[index - global_.size()];
    }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size()); }

private:
    std::span<const CspHashEntry> global_;
    std::span<const CspHashEntry> page_;
};

}  // namespace webshell
