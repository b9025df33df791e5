#pragma once
// Argon2 cost settings, and the ones every new master-password hash uses.
#include <cstdint>

namespace tarnwick_desktop_lib::app_lock {

struct Argon2Params {
    uint32_t memory_kib = 19456;
    uint32_t iterations = 2;
    uint32_t lanes = 1;
    friend bool operator==(const Argon2Params&, const Argon2Params&) = default;
};

inline constexpr Argon2Params kMasterPasswordParams{19456, 2, 1};

}  // namespace tarnwick_desktop_lib::app_lock
