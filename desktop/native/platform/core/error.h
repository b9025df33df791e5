#pragma once
// Errors travel as values. An Error carries the one sentence the user (or the
// page) sees; module boundaries never let an exception through.
#include <expected>
#include <string>
#include <utility>

namespace webshell {

struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}

    // "{context}: {cause}", the house form for wrapping an underlying failure.
    [[nodiscard]] Error wrapped(std::string_view context) const {
        return Error(std::string(context) + ": " + message);
    }
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string text) {
    return std::unexpected<Error>(Error(std::move(text)));
}

inline Status ok() { return {}; }

}  // namespace webshell
