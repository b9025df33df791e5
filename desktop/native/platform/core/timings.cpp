/*
 * Answers each delay lookup from one process-wide table of overrides, falling back to the default
 * carried in the caller's key. Lookups and changes take the same mutex, so they may come from
 * different threads. A spec string is parsed completely before the table is touched, so a
 * malformed one changes nothing.
 */
#include "timings.h"

#include <charconv>

namespace webshell {

Timings& Timings::shared() {
    static Timings instance;
    return instance;
}

Duration Timings::get(const TimingKey& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = overrides_.find(key.name);
    return found == overrides_.end() ? key.fallback : found->second;
}

void Timings::set_override(std::string_view name, Duration value) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.insert_or_assign(std::string(name), value);
}

void Timings::clear_overrides() {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_.clear();
}

bool Timings::load_overrides(std::string_view spec) {
    std::map<std::string, Duration, std::less<>> parsed;
    while (!spec.empty()) {
        auto comma = spec.find(',');
        std::string_view entry = spec.substr(0, comma);
        // A trailing comma is accepted, because the remainder is then empty and the loop ends; an
        // empty entry in the middle, as in "a=1s,,b=2s", has no "=" and refuses the whole spec.
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        auto equals = entry.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return false;
        }
        std::string_view name = entry.substr(0, equals);
        std::string_view value = entry.substr(equals + 1);
        long long amount = 0;
        // Parsing stops at the first character that is no digit: "250ms" gives 250 and leaves "ms"
        // as the unit.
        auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
        if (error != std::errc{} || amount < 0) {
            return false;
        }
        std::string_view unit(rest, static_cast<size_t>(value.data() + value.size() - rest));
        if (unit == "ms") {
            parsed.insert_or_assign(std::string(name), Duration(amount));
        } else if (unit == "s") {
            parsed.insert_or_assign(std::string(name), Duration(amount * 1000));
        } else {
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Merges into the table: names the spec leaves out keep their earlier overrides.
    for (auto& [name, value] : parsed) {
        overrides_.insert_or_assign(name, value);
    }
    return true;
}

}  // namespace webshell
