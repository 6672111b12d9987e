// The hidden renderer.
#include "maps/thumbnail/HtmlImage.h"

#include <algorithm>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "maps/pictures/PictureBlit.h"

namespace {

int PageTimeoutMs()
{
    return HasGlobalPrefs() ? std::max<int>(GetGlobalPrefs().pageTimeout, 1) : 60000;
}

} // namespace

CHtmlImage::CHtmlImage() = default;

CHtmlImage::~CHtmlImage() = default;

bool CHtmlImage::Create()
{
    std::string agent;
    if (HasGlobalPrefs() && GetGlobalPrefs().userAgent != 0)
        agent = GetGlobalPrefs().GetUserAgent(-1);
    m_renderer = GetBrowserEngine().CreateRenderer(agent);
    return m_renderer != nullptr;
}

bool CHtmlImage::Load(std::string_view address, int width, int height)
{
    m_captureWidth = CaptureSide(width);
    m_captureHeight = CaptureSide(height);
    if (m_renderer == nullptr)
        return false;
    return m_renderer->Load(address, width, height, PageTimeoutMs());
}

std::optional<Picture> CHtmlImage::Snap(int width, int height)
{
    if (m_renderer == nullptr)
        return std::nullopt;
    std::optional<BrowserImage> grab = m_renderer->Snap();
    if (!grab)
        return std::nullopt;
    Picture capture = Picture::Create(m_captureWidth, m_captureHeight, PictureFormat::Rgb32);
    int rows = std::min(grab->height, m_captureHeight);
    int columns = std::min(grab->width, m_captureWidth);
    for (int y = 0; y < rows; ++y)
        std::copy_n(grab->pixels.data() + static_cast<size_t>(y) * grab->width, columns, capture.RgbRow(y));
    Picture result = Picture::Create(width, height, PictureFormat::Rgb32);
    SmoothStretchBlt(result, width, height, capture, m_captureWidth, m_captureHeight);
    return result;
}

void CHtmlImage::Destroy()
{
    m_renderer.reset();
}
