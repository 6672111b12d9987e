// Page thumbnails from the hidden renderer.
#include "engines/thumbnail/Thumbnail.h"

#include "engines/pictures/PictureConvert.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"

void CThumbnail::Create()
{
    // Only a real engine that fails to make a renderer throws. With the null engine Create returns
    // and IsCreated stays false.
    if (!m_image.Create() && !GetBrowserEngine().IsNull())
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
}

void CThumbnail::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

bool CThumbnail::HasValidSize() const
{
    // For example 60 x 44 is valid, while a side of 0 or a width of 1025 is not.
    return m_width >= 1 && m_width <= kRenderWidth && m_height >= 1 && m_height <= kRenderHeight;
}

std::optional<Picture> CThumbnail::SnapUrl(std::string_view address)
{
    if (!m_image.IsCreated())
        return std::nullopt;
    if (!HasValidSize()) {
        LogPrintf(LOG_ERRORS, "CThumbnail::SnapUrl: no picture of %d x %d\n", m_width, m_height);
        return std::nullopt;
    }
    try {
        // Always loads at the full render size, whatever the thumbnail size; Snap does the
        // shrinking.
        BrowserLoadOutcome outcome = m_image.Load(address, kRenderWidth, kRenderHeight);
        // TimedOut still yields a picture of whatever the page drew by then.
        if (outcome != BrowserLoadOutcome::Complete && outcome != BrowserLoadOutcome::TimedOut)
            return std::nullopt;
        std::optional<Picture> snap = m_image.Snap(m_width, m_height);
        if (!snap)
            return std::nullopt;
        return ConvertBitmap(std::move(*snap), kThumbBits, PictureSize{m_width, m_height});
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "CThumbnail::SnapUrl failed\n");
        DeleteError(e);
        return std::nullopt;
    }
}

void CThumbnail::Shutdown()
{
    m_image.Destroy();
}
