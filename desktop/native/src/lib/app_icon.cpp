#include "lib/app_icon.h"

#include <array>
#include <cstdint>

namespace tarnwick_desktop_lib {
namespace {

constexpr int kSize = 32;

// A leaf-green rounded tile with a white "T": computed at compile time, so the
// table lives in read-only data and no image is decoded at run time.
constexpr std::array<uint8_t, kSize * kSize * 4> make_icon() {
    std::array<uint8_t, kSize * kSize * 4> pixels{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int dx = x < 6 ? 6 - x : (x > 25 ? x - 25 : 0);
            const int dy = y < 6 ? 6 - y : (y > 25 ? y - 25 : 0);
            const bool inside = dx * dx + dy * dy <= 36;
            const bool bar = y >= 7 && y <= 10 && x >= 7 && x <= 24;
            const bool stem = y >= 7 && y <= 25 && x >= 14 && x <= 17;
            uint8_t* pixel = &pixels[static_cast<size_t>((y * kSize + x) * 4)];
            if (!inside) {
                continue;  // transparent corner
            }
            if (bar || stem) {
                pixel[0] = 255, pixel[1] = 255, pixel[2] = 255;
            } else {
                pixel[0] = 0x13, pixel[1] = 0xaa, pixel[2] = 0x52;
            }
            pixel[3] = 255;
        }
    }
    return pixels;
}

constexpr auto kIconPixels = make_icon();

}  // namespace

webshell::Icon app_icon() { return webshell::Icon{.rgba = kIconPixels, .width = kSize, .height = kSize}; }

}  // namespace tarnwick_desktop_lib
