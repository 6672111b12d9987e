// The map picture list and DrawPageIcon.
#include "engines/pictures/MapPictureList.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engines/pictures/BitmapResource.h"
#include "foundation/TempFiles.h"

namespace {

// Function-local statics are built thread-safely on first call, so the first DrawPageIcon may come
// from any thread.
std::mutex& ListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Picture>& ListStrip()
{
    static std::shared_ptr<const Picture> strip;
    return strip;
}

// The strip, built on first use; the clean-up drops it (a later use builds it again).
std::shared_ptr<const Picture> GetStrip()
{
    // A load that throws leaves the strip null, so the next call tries again; each rebuild
    // registers its own clean-up.
    std::lock_guard lock(ListMutex());
    std::shared_ptr<const Picture>& strip = ListStrip();
    if (!strip) {
        strip = std::make_shared<const Picture>(LoadBitmapResource(kMapPictureResource));
        AddPictureListCleanup([] {
            std::lock_guard cleanupLock(ListMutex());
            ListStrip().reset();
        });
    }
    // The returned copy of the shared pointer keeps the strip alive while it is drawn, even if the
    // clean-up resets the static meanwhile.
    return strip;
}

} // namespace

void DrawPageIcon(const CanvasRect& rect, Canvas& canvas, int n)
{
    const std::shared_ptr<const Picture> strip = GetStrip();
    // The images lie side by side, so a strip 50 pixels wide gives images 0 and 1.
    const int count = strip->Width() / kMapPictureWidth;
    if (n < 0 || n >= count)
        return;
    const int width = std::min(kMapPictureWidth, rect.Width());
    const int height = std::min(kMapPictureHeight, std::min(rect.Height(), strip->Height()));
    // The view always spans one whole image; only the copy is clipped.
    const PixelView image = strip->View().Part(n * kMapPictureWidth, 0, kMapPictureWidth, strip->Height());
    canvas.CopyNonWhite(rect.left, rect.top, width, height, image);
}
