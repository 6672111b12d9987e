// The held-thumbnail count.
#include "crawl/browser/HeldThumbnails.h"

#include <atomic>

#include "crawl/Page.h"
#include "crawl/Web.h"

namespace {

std::atomic<int> g_held{0};

} // namespace

int GetHeldThumbnailCount()
{
    return g_held.load();
}

void NoteThumbnailHeld()
{
    ++g_held;
}

void NoteThumbnailReleased()
{
    int held = g_held.load();
    // A decrement happens only while the count is positive, and a concurrent change reloads held
    // and retries. A release without a matching hold leaves the count at 0.
    while (held > 0 && !g_held.compare_exchange_weak(held, held - 1)) {
    }
}

void RecountHeldThumbnails()
{
    int count = 0;
    if (CWeb* web = FindWeb())
        web->ForEachPage([&count](CPage& page) { count += page.HasThumbnailBitmap() ? 1 : 0; });
    // Stored after the walk, so it replaces any holds or releases noted while the pages were
    // counted.
    g_held = count;
}

void ReleaseAllThumbnails()
{
    if (CWeb* web = FindWeb())
        web->ForEachPage([](CPage& page) { page.ReleaseThumbnail(); });
    g_held = 0;
}
