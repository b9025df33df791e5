#pragma once
// One record of every delay the program waits for. Each module names its own
// delays with a key and the product's default; tests shorten them through
// set_override (unit tests) or, in builds made for tests only, through the
// environment variable TARNWICK_TEST_TIMINGS ("key=250ms,other=2s").
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace webshell {

using Duration = std::chrono::milliseconds;

struct TimingKey {
    std::string_view name;
    Duration fallback;
};

class Timings {
public:
    static Timings& shared();

    Duration get(const TimingKey& key) const;
    void set_override(std::string_view name, Duration value);
    void clear_overrides();

    // Parses "key=250ms,other=2s" (units ms, s). Returns false on a malformed entry.
    bool load_overrides(std::string_view spec);

private:
    mutable std::mutex mutex_;
    std::map<std::string, Duration, std::less<>> overrides_;
};

inline Duration timing(const TimingKey& key) { return Timings::shared().get(key); }

}  // namespace webshell
