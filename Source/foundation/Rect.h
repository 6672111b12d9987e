// Rect32: a rectangle of four 32-bit coordinates, as documents store positions.
#pragma once

#include <cstdint>

struct Rect32 {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const Rect32&) const = default;
};
