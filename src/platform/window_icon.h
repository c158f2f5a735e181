#pragma once
#include <array>
#include <cstdint>

namespace velmo {

// The windows' icon: 32×32 pixels, RGBA, rows top to bottom.
struct WindowIcon {
    static constexpr int size = 32;
    std::array<std::uint8_t, size * size * 4> rgba;
};

}  // namespace velmo
