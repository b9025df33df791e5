/*
 * Turns the JSON list of archives into typed records and picks the entry for a platform. Parsing
 * has two stages: a SAX handler builds a tree of Nodes, then read_record walks that tree, once for
 * the outer list and once for each artifact in it, and fills the strings. The first error stops
 * the work and becomes the result. The platform keys are spelled out separately for parsing, for
 * lookup and for the build's own key, so a new platform needs all of them changed.
 */
#include "shell_module/mongosh_urls.h"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <vector>

namespace tarnwick_desktop_lib::shell_module {
namespace {

using webshell::fail;
using webshell::Result;
using webshell::Status;

// A parsed JSON value that keeps repeated object members, which the record
// rules must see (the library's own tree keeps only the last).
struct Node {
    enum class Kind { Null, Boolean, Integer, Float, String, Array, Object } kind = Kind::Null;
    std::string text;  // string value, or the number's source form, or "true"/"false"
    std::vector<Node> items;
    // An object's members in order, each with its name in `key` (a pair of
    // name and Node would need Node complete here).
    std::vector<Node> members;
    // Set only on nodes that sit in an object's `members`; empty for array items and the root.
    std::string key;
};

// Receives the parser's events and hangs each value under the innermost open container, the top of
// `stack_`. Scalars go through add, containers through open and close, and both rely on place to
// choose between root, array item and object member. Returning true lets the parser go on;
// parse_error returns false to stop it.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Node root;
    std::string error;

    bool null() override { return add(Node{}); }
    bool boolean(bool value) override { return add(Node{Node::Kind::Boolean, value ? "true" : "false", {}, {}, {}}); }
    bool number_integer(number_integer_t value) override {
        return add(Node{Node::Kind::Integer, std::to_string(value), {}, {}, {}});
    }
    // The parser reports non-negative integers here and negative ones above; both become the same
    // kind, since only the digits matter for messages.
    bool number_unsigned(number_unsigned_t value) override {
        return add(Node{Node::Kind::Integer, std::to_string(value), {}, {}, {}});
    }
    // The source text is kept rather than the parsed double, so that 1.50 is quoted in an error as
    // 1.50.
    bool number_float(number_float_t, const string_t& source) override {
        return add(Node{Node::Kind::Float, source, {}, {}, {}});
    }
    bool string(string_t& value) override { return add(Node{Node::Kind::String, value, {}, {}, {}}); }
    bool binary(binary_t&) override { return add(Node{}); }
    bool start_object(std::size_t) override { return open(Node::Kind::Object); }
    bool key(string_t& name) override {
        // The name arrives before its value, so it waits here until place attaches it. A nested
        // object may overwrite it by then only after the outer value's node has already taken its
        // copy.
        pending_key_ = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Node::Kind::Array); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error = ex.what();
        // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
        if (auto bracket = error.find("] "); error.starts_with("[") && bracket != std::string::npos) {
            error = error.substr(bracket + 2);
        }
        return false;
    }

private:
    // Returns the node's final address inside the tree, which open needs in order to add children
    // to it later.
    Node* place(Node node) {
        if (stack_.empty()) {
            root = std::move(node);
            return &root;
        }
        Node& parent = *stack_.back();
        if (parent.kind == Node::Kind::Array) {
            parent.items.push_back(std::move(node));
            return &parent.items.back();
        }
        node.key = pending_key_;
        parent.members.push_back(std::move(node));
        return &parent.members.back();
    }
    bool add(Node node) {
        place(std::move(node));
        return true;
    }
    bool open(Node::Kind kind) {
        Node node;
        node.kind = kind;
        // Pointers into vectors stay valid here because only the innermost open container grows. A
        // container's siblings are appended to its parent after it has been closed and popped, so
        // a reallocation cannot move a node that is still on the stack.
        stack_.push_back(place(std::move(node)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    std::vector<Node*> stack_;
    std::string pending_key_;
};

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null:
            return "null";
        case Node::Kind::Boolean:
            return "boolean `" + node.text + "`";
        case Node::Kind::Integer:
            return "integer `" + node.text + "`";
        case Node::Kind::Float:
            return "floating point `" + node.text + "`";
        case Node::Kind::String:
            return "string \"" + node.text + "\"";
        case Node::Kind::Array:
            return "sequence";
        case Node::Kind::Object:
            return "map";
    }
    return "value";
}

// Reads a record of N fields into `slots` (nullptr-free), by the shared rules.
template <size_t N, class Read>
Status read_record(const Node& node, const std::array<const char*, N>& names, const char* record_name, Read read) {
    // An array must have exactly N items, in the order of `names`: for an artifact, ["u", "h"]
    // gives url "u" and sha256 "h". One item fails with "invalid length 1, expected struct
    // PlatformArtifact with 2 elements", three with "expected fewer elements in array".
    const std::string expected = std::string("struct ") + record_name + " with " + std::to_string(N) + " elements";
    if (node.kind == Node::Kind::Array) {
        if (node.items.size() < N) {
            return fail("invalid length " + std::to_string(node.items.size()) + ", expected " + expected);
        }
        if (node.items.size() > N) {
            return fail("invalid length " + std::to_string(node.items.size()) + ", expected fewer elements in array");
        }
        for (size_t i = 0; i < N; ++i) {
            if (auto field = read(i, node.items[i]); !field) {
                return field;
            }
        }
        return webshell::ok();
    }
    if (node.kind != Node::Kind::Object) {
        return fail("invalid type: " + describe(node) + ", expected " + std::string("struct ") + record_name);
    }
    // Members are checked in document order and absences only afterwards. So {"url": "a", "url":
    // "b"} reports the duplicate `url`, not the missing `sha256`. A name that matches nothing
    // falls through the inner loop and its value is not looked at.
    std::array<bool, N> seen{};
    for (const Node& value : node.members) {
        const std::string& name = value.key;
        for (size_t i = 0; i < N; ++i) {
            if (name != names[i]) {
                continue;
            }
            if (seen[i]) {
                return fail(std::string("duplicate field `") + names[i] + "`");
            }
            seen[i] = true;
            if (auto field = read(i, value); !field) {
                return field;
            }
        }
    }
    for (size_t i = 0; i < N; ++i) {
        if (!seen[i]) {
            return fail(std::string("missing field `") + names[i] + "`");
        }
    }
    return webshell::ok();
}

Status read_text(const Node& node, std::string& out) {
    if (node.kind != Node::Kind::String) {
        return fail("invalid type: " + describe(node) + ", expected a string");
    }
    out = node.text;
    return webshell::ok();
}

Status read_artifact(const Node& node, PlatformArtifact& out) {
    static constexpr std::array<const char*, 2> kNames = {"url", "sha256"};
    return read_record(node, kNames, "PlatformArtifact", [&](size_t i, const Node& value) {
        return read_text(value, i == 0 ? out.url : out.sha256);
    });
}

}  // namespace

// The pointer refers into this object and is valid only as long as it lives. A key such as
// "linux-arm64", which current_platform_key can return, has no entry and gives nullptr.
const PlatformArtifact* MongoshUrls::find(std::string_view key) const {
    if (key == "darwin-x64") {
        return &darwin_x64;
    }
    if (key == "darwin-arm64") {
        return &darwin_arm64;
    }
    if (key == "win32-x64") {
        return &win32_x64;
    }
    if (key == "linux-x64") {
        return &linux_x64;
    }
    return nullptr;
}

Result<MongoshUrls> parse_mongosh_urls(std::string_view document) {
    TreeBuilder builder;
    // The parse is strict, so text after the top-level value is an error too. The handler's
    // message is preferred because the return value says only that parsing failed.
    if (!nlohmann::json::sax_parse(document.begin(), document.end(), &builder) || !builder.error.empty()) {
        return fail(builder.error.empty() ? "invalid JSON" : builder.error);
    }
    MongoshUrls urls;
    static constexpr std::array<const char*, 4> kNames = {"darwin-x64", "darwin-arm64", "win32-x64", "linux-x64"};
    // Must stay in the same order as kNames: the index read_record passes for a name selects the
    // record that gets filled.
    PlatformArtifact* slots[] = {&urls.darwin_x64, &urls.darwin_arm64, &urls.win32_x64, &urls.linux_x64};
    auto read = read_record(builder.root, kNames, "MongoshUrls",
                            [&](size_t i, const Node& value) { return read_artifact(value, *slots[i]); });
    if (!read) {
        return std::unexpected(read.error());
    }
    return urls;
}

// Fixed at compile time by the target's macros, so it describes the build and not the machine it
// runs on.
std::string current_platform_key() {
#if defined(__linux__) && defined(__x86_64__)
    return "linux-x64";
#elif defined(__APPLE__) && defined(__aarch64__)
    return "darwin-arm64";
#elif defined(__APPLE__) && defined(__x86_64__)
    return "darwin-x64";
#elif defined(_WIN32) && defined(_M_X64)
    return "win32-x64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-arm64";
#else
    return "unknown-unknown";
#endif
}

}  // namespace tarnwick_desktop_lib::shell_module
