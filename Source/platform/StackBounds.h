// The bounds of the calling thread's stack, for the recursion guard. Looked up once per
// thread: for the main thread the C library reads /proc/self/maps on every look-up.
#pragma once

#include <cstdint>

struct StackBounds {
    uintptr_t low = 0;  // lowest usable address; 0 when unknown
    uintptr_t high = 0; // one past the highest address
};

StackBounds GetThreadStackBounds();
