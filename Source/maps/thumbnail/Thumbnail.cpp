// Page thumbnails from the hidden renderer.
#include "maps/thumbnail/Thumbnail.h"

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "maps/pictures/PictureConvert.h"

void CThumbnail::Create()
{
    if (!m_image.Create() && !GetBrowserEngine().IsNull())
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
}

std::optional<Picture> CThumbnail::SnapUrl(std::string_view address)
{
    if (!m_image.IsCreated())
        return std::nullopt;
    try {
        m_image.Load(address, kRenderWidth, kRenderHeight);
        std::optional<Picture> snap = m_image.Snap(kThumbWidth, kThumbHeight);
        if (!snap)
            return std::nullopt;
        return ConvertBitmap(std::move(*snap), kThumbBits, PictureSize{kThumbWidth, kThumbHeight});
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
