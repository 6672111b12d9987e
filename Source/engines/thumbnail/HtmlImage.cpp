// The hidden renderer.
#include "engines/thumbnail/HtmlImage.h"

#include <algorithm>

#include "engines/pictures/PictureBlit.h"
#include "foundation/DebugLog.h"
#include "foundation/Prefs.h"
#include "platform/Url.h"

namespace {

// With prefs present, the configured page time limit is clamped to at least 1 ms, so 0 or a
// negative value becomes 1. Without prefs it is 60000 ms.
int PageTimeoutMs()
{
    return HasGlobalPrefs() ? std::max<int>(GetGlobalPrefs().pageTimeout, 1) : 60000;
}

// The agent the renderer sends: the program's choice, or "" for the engine's own (form 0).
std::string RendererAgent()
{
    // Both prefs are read at every call, so a changed setting reaches the next Create or Load
    // without remaking anything.
    return HasGlobalPrefs() && GetGlobalPrefs().userAgent != 0 ? GetGlobalPrefs().GetUserAgent(-1) : std::string();
}

} // namespace

CHtmlImage::CHtmlImage() = default;

CHtmlImage::~CHtmlImage() = default;

bool CHtmlImage::Create()
{
    // Records the creating thread. Load and Snap compare against it through IsOwnerThread, so
    // Create must run on the thread that will use the renderer.
    m_owner = std::this_thread::get_id();
    m_renderer = GetBrowserEngine().CreateRenderer(RendererAgent());
    return m_renderer != nullptr;
}

std::optional<std::string> CHtmlImage::RendererAddress(std::string_view address)
{
    // A leading '/' counts as an absolute local path. It is made a file address and encoded
    // without the scheme check below.
    if (!address.empty() && address.front() == '/')
        return EncodeForWire(CreateFileUrl(address));
    // Any other text must crack as a URL with scheme http, https or file. For example
    // "about:blank" or a text that does not crack gives nullopt.
    std::optional<UrlParts> parts = CrackUrl(address, false);
    if (!parts ||
        (parts->scheme != UrlScheme::Http && parts->scheme != UrlScheme::Https && parts->scheme != UrlScheme::File))
        return std::nullopt;
    return EncodeForWire(address);
}

BrowserLoadOutcome CHtmlImage::Load(std::string_view address, int width, int height)
{
    // The capture sides are set before the renderer and thread checks, so even a failed Load
    // changes what the next Snap uses. For example 1024 x 768 gives 1032 x 776.
    m_captureWidth = CaptureSide(width);
    m_captureHeight = CaptureSide(height);
    if (m_renderer == nullptr)
        return BrowserLoadOutcome::Failed;
    if (!IsOwnerThread()) {
        LogPrintf(LOG_ERRORS, "CHtmlImage::Load: not on the renderer's thread\n");
        return BrowserLoadOutcome::Failed;
    }
    std::optional<std::string> target = RendererAddress(address);
    if (!target) {
        // The address is cracked again only to word the log line: empty, a refused scheme, or no
        // address at all.
        std::optional<UrlParts> parts = CrackUrl(address, false);
        LogPrintf(LOG_ERRORS, "CHtmlImage::Load: no picture of %s%s\n",
                  address.empty() ? "an empty address"
                  : parts         ? "an address of scheme "
                                  : "a text that is no address",
                  parts ? parts->schemeText.c_str() : "");
        return BrowserLoadOutcome::Failed;
    }
    // The agent is set again before each load, so a prefs change applies without a new renderer.
    m_renderer->SetUserAgent(RendererAgent());
    return m_renderer->Load(*target, width, height, PageTimeoutMs());
}

std::optional<Picture> CHtmlImage::Snap(int width, int height)
{
    if (m_renderer == nullptr || !IsOwnerThread())
        return std::nullopt;
    std::optional<BrowserImage> grab = m_renderer->Snap();
    if (!grab)
        return std::nullopt;
    Picture capture = Picture::Create(m_captureWidth, m_captureHeight, PictureFormat::Rgb32);
    // Only the overlap of grab and capture canvas is copied. Capture pixels the grab does not
    // cover keep what Picture::Create gave them.
    int rows = std::min(grab->height, m_captureHeight);
    int columns = std::min(grab->width, m_captureWidth);
    for (int y = 0; y < rows; ++y)
        std::copy_n(grab->pixels.data() + static_cast<size_t>(y) * grab->width, columns, capture.RgbRow(y));
    Picture result = Picture::Create(width, height, PictureFormat::Rgb32);
    // Stretches the whole capture canvas to the size asked for, e.g. 1032 x 776 down to 60 x 44.
    SmoothStretchBlt(result, width, height, capture, m_captureWidth, m_captureHeight);
    return result;
}

void CHtmlImage::Destroy()
{
    // Afterwards IsCreated is false, Load gives Failed and Snap gives nothing.
    m_renderer.reset();
}
