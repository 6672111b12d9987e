// Stack bounds over pthread_getattr_np, cached in a thread_local.
#include "platform/StackBounds.h"

#include <pthread.h>

namespace {

StackBounds LookUpStackBounds()
{
    StackBounds bounds;
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) != 0)
        return bounds;
    void* address = nullptr;
    size_t size = 0;
    // The C library reports the stack of its own threads without the guard area, and the
    // main thread's as far as its size limit (or the next mapping below) allows.
    if (::pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr) {
        bounds.low = reinterpret_cast<uintptr_t>(address);
        bounds.high = reinterpret_cast<uintptr_t>(address) + size;
    }
    ::pthread_attr_destroy(&attr);
    return bounds;
}

} // namespace

StackBounds GetThreadStackBounds()
{
    thread_local const StackBounds t_bounds = LookUpStackBounds();
    return t_bounds;
}
