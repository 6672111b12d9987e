// Stack bounds of the main thread and of a thread with a stack of a known size.
#include <gtest/gtest.h>

#include <pthread.h>

#include "platform/StackBounds.h"

namespace {

bool FrameInside(const StackBounds& bounds)
{
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return bounds.low != 0 && bounds.low < here && here < bounds.high;
}

} // namespace

TEST(StackBoundsTest, MainThreadFrameLiesInside)
{
    StackBounds bounds = GetThreadStackBounds();
    EXPECT_TRUE(FrameInside(bounds));
    EXPECT_EQ(GetThreadStackBounds().low, bounds.low);
}

TEST(StackBoundsTest, ThreadStackHasItsSize)
{
    constexpr size_t kSize = 256 * 1024;
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, kSize), 0);
    struct Result {
        StackBounds bounds;
        bool inside = false;
    } result;
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        auto* r = static_cast<Result*>(arg);
        r->bounds = GetThreadStackBounds();
        r->inside = FrameInside(r->bounds);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(result.inside);
    size_t size = result.bounds.high - result.bounds.low;
    EXPECT_LE(size, kSize);
    EXPECT_GT(size, kSize - 64 * 1024); // less only by the guard and thread data
}
