// CImageMap: the picture, its extent, the PNG, the page with its image map, preview and print.
#include "maps/ImageMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/FileHandle.h"
#include "foundation/PathUtil.h"
#include "maps/LoggedStep.h"
#include "maps/MapPageRecord.h"
#include "maps/MapStyle.h"
#include "maps/PageSetup.h"
#include "engines/pictures/BitmapFile.h"
#include "engines/pictures/PictureConvert.h"
#include "engines/pictures/PngFile.h"
#include "engines/pictures/PngWriteQueue.h"
#include "platform/FileContents.h"

namespace {

// Error code thrown by OpenHtml when the opened template fails CheckValid.
constexpr uint32_t kTemplateWithoutMarker = 0xE0018;
// Resolution at which the style's font is taken for the picture, both in Create and in
// SelectMapFont.
constexpr int kPictureDpi = 96;
// Name prefix of the temporary page file that CReplacementFile creates beside the page.
constexpr std::string_view kPageTempPrefix = ".map-";
// Alternative text of the picture's tag; CloseHtml takes the buttons one for the kSimMapStyleKind
// style and the thumbnails one for every other style or without one.
constexpr std::string_view kButtonsAlt = "Graphical Site Map - click on buttons to visit pages.";
constexpr std::string_view kThumbnailsAlt = "Graphical Site Map - click on thumbnails to visit pages.";

// Inserts href and alt unchanged, so both must arrive escaped; for example rect {0,0,10,20} with
// no href and an empty alt gives "<area shape='rect' coords='0,0,10,20' alt=''>\n".
std::string AreaLine(const CanvasRect& rect, const std::optional<std::string>& href, std::string_view alt)
{
    std::string line = "<area shape='rect' coords='";
    line += std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
            std::to_string(rect.bottom);
    line += "'";
    // Without an href the area is drawn in the map but links nowhere.
    if (href.has_value()) {
        line += " href='";
        line += *href;
        line += "'";
    }
    line += " alt='";
    line += alt;
    line += "'>\n";
    return line;
}

} // namespace

CImageMap::CImageMap(std::unique_ptr<CMapStyle> style) : CSiteMap(std::move(style)) {}

CImageMap::CImageMap() = default;

// Discarding the page here means a map destroyed in the middle of a save removes its temporary
// page file and leaves the old page alone.
CImageMap::~CImageMap()
{
    DiscardHtml();
    ReleasePicture();
}

// --- picture

void CImageMap::Create(int width, int height)
{
    // RunLoggedStep logs the message when the body fails; its second lambda releases a half-made
    // picture so no canvas is left pointing at a broken one.
    RunLoggedStep(
        "CImageMap::Create failed\n",
        [&] {
            // Releasing first means the old and the new picture are never both held in memory.
            ReleasePicture();
            // An empty check has nothing to draw: its picture is one white pixel.
            width = std::max(width, 1);
            height = std::max(height, 1);
            m_pictureRect = CanvasRect{0, 0, width, height};
            m_picture = Picture::Create(width, height, PictureFormat::Rgb32);
            // The canvas draws straight into the picture's pixels, so it must always be dropped
            // before the picture is replaced or given away.
            m_canvas = std::make_unique<Canvas>(m_picture.RgbPixels());
            m_canvas->UseTextMeasures(SharedTextMeasures());
            // Records that the font came from a style, so SelectMapFont reuses m_font instead of
            // asking the style again.
            m_hasFont = GetStyle() != nullptr;
            m_font = m_hasFont ? GetStyle()->GetLogFont(kPictureDpi) : FontDesc{};
            m_font.antialias = false;
            // A new picture is white already.
            if (kWindowColour != 0xFFFFFF)
                m_canvas->FillRect(m_pictureRect, kWindowColour);
        },
        [this] { ReleasePicture(); });
}

// Needs m_canvas to exist when called on the root, which Create ensures by calling it right after
// making the canvas.
std::shared_ptr<CanvasTextMeasures> CImageMap::SharedTextMeasures()
{
    // Sub-maps, drawn one after another in the root's font, measure through the root's latest
    // measures. The root itself starts afresh with each picture: measures kept from save to save
    // would only grow (every ellipsis probe is remembered) and be dropped whole at their limit.
    auto* root = dynamic_cast<CImageMap*>(GetRootMap());
    // A root that is not an image map, or the root itself, gets the new canvas's own measures.
    if (root != nullptr && root != this)
        return root->m_textMeasures;
    m_textMeasures = m_canvas->GetTextMeasures();
    return m_textMeasures;
}

void CImageMap::SetPictureSize(int width, int height)
{
    ReleasePicture();
    m_pictureRect = CanvasRect{0, 0, std::max(width, 1), std::max(height, 1)};
}

void CImageMap::ReleasePicture()
{
    m_canvas.reset();
    m_picture = Picture();
}

Rect32 CImageMap::GetPictureRect() const
{
    return Rect32{m_pictureRect.left, m_pictureRect.top, m_pictureRect.right, m_pictureRect.bottom};
}

// Save comes before the guard is made, so the guard's single Restore pairs with it; the move
// constructor nulls the source, so returning the guard restores only once.
CImageMap::FontSelection CImageMap::SelectMapFont(Canvas& canvas) const
{
    canvas.Save();
    FontSelection selection(canvas);
    canvas.SetBkMode(BackgroundMode::Transparent);
    // Without a cached font it asks the style, which covers a canvas drawn before any picture was
    // created; with neither, the canvas keeps its default font.
    if (m_hasFont || GetStyle() != nullptr) {
        FontDesc font = m_hasFont ? m_font : GetStyle()->GetLogFont(kPictureDpi);
        font.antialias = false;
        canvas.SetFont(font);
    }
    canvas.SetTextColor(kWindowTextColour);
    return selection;
}

// Edges are held in 64 bits, so the union of far-apart edges cannot overflow before the limits are
// checked; an empty extent makes the rectangle alone the starting union.
bool GrowImageMapExtent(CanvasRect& extent, const CanvasRect& rect)
{
    bool fitted = true;
    const bool emptyExtent = extent.Width() <= 0 || extent.Height() <= 0;
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return true;
    int64_t left = rect.left;
    int64_t top = rect.top;
    int64_t right = rect.right;
    int64_t bottom = rect.bottom;
    if (!emptyExtent) {
        left = std::min<int64_t>(left, extent.left);
        top = std::min<int64_t>(top, extent.top);
        right = std::max<int64_t>(right, extent.right);
        bottom = std::max<int64_t>(bottom, extent.bottom);
    }
    const bool same =
        !emptyExtent && left == extent.left && top == extent.top && right == extent.right && bottom == extent.bottom;
    if (same)
        return true;
    const int64_t extentWidth = emptyExtent ? 0 : extent.Width();
    const int64_t extentHeight = emptyExtent ? 0 : extent.Height();
    // Example: extent {0,0,10000,100} grown by {5000,0,12000,100} gives width 12000, cut to 0 +
    // max(10000, 10240) = 10240, so the function returns false with extent {0,0,10240,100}.
    if (right - left > kMaxImageMapSide) {
        right = left + std::max(extentWidth, kMaxImageMapSide);
        fitted = false;
    }
    if (bottom - top > kMaxImageMapSide) {
        bottom = top + std::max(extentHeight, kMaxImageMapSide);
        fitted = false;
    }
    // Example: 10240 x 1025 = 10,496,000 pixels exceeds 10,485,760, so it returns false and the
    // extent stays unchanged; the INT32_MAX checks keep the narrowing casts below in range.
    if ((right - left) * (bottom - top) > kMaxImageMapPixels || right > INT32_MAX || bottom > INT32_MAX)
        return false;
    extent = CanvasRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
    return fitted;
}

bool CImageMap::GrowExtent(const CanvasRect& rect)
{
    const bool fitted = GrowImageMapExtent(m_extent, rect);
    if (!fitted)
        SetClippedFlag(1);
    // The page setup is widened even when the rectangle was cut, using the extent as it now
    // stands; an extent still empty passes 0 by 0.
    const bool noneYet = m_extent.Width() <= 0 || m_extent.Height() <= 0;
    GetPageSetup().WidenExtent(noneYet ? 0 : m_extent.Width(), noneYet ? 0 : m_extent.Height());
    return fitted;
}

// Encodes on this thread; the map keeps its picture afterwards.
void CImageMap::SavePicture(const std::string& pagePath, uint32_t flags)
{
    WritePicture(pagePath, flags, [this](const std::string& path) {
        ThrowWithoutPicture();
        CPngFile png(m_picture);
        png.WriteInFixedColours();
        png.Save(path);
    });
}

void CImageMap::SavePicture(const std::string& pagePath, uint32_t flags, CPngWriteQueue& writes)
{
    // ThrowWithoutPicture runs before TakePicture, so an empty picture raises the internal error
    // instead of queuing an empty write.
    WritePicture(pagePath, flags, [this, &writes](const std::string& path) {
        ThrowWithoutPicture();
        writes.Submit(TakePicture(), path);
    });
}

void CImageMap::SavePicture(const std::string& pagePath, uint32_t flags, CPngWriteQueue& writes,
                            std::function<Picture()> draw, size_t bytes)
{
    // The map holds no pixels while the queue's helper runs draw; the by-reference capture is used
    // only inside WritePicture, while draw and writes are still alive.
    ReleasePicture();
    WritePicture(pagePath, flags,
                 [&](const std::string& path) { writes.Submit(std::move(draw), bytes, path); });
}

Picture CImageMap::TakePicture()
{
    // The canvas goes first because it points into the pixels that are moved out next.
    m_canvas.reset();
    return std::exchange(m_picture, Picture());
}

void CImageMap::ThrowWithoutPicture() const
{
    if (m_picture.IsEmpty())
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
}

void CImageMap::WritePicture(const std::string& pagePath, uint32_t flags,
                             const std::function<void(const std::string&)>& write)
{
    RunLoggedStep(
        "CImageMap::Save failed\n",
        [&] {
            // The file is registered as temporary only after write returned, so a failed write
            // registers nothing.
            const std::string path = ReplaceExtension(".png", pagePath);
            write(path);
            if ((flags & kSaveTemporary) != 0)
                AddTempFileOutsideTempFolder(path);
        },
        NoCleanUp);
}

// --- page

void CImageMap::DiscardHtml() noexcept
{
    // The stream is closed before Remove, and the template and page name are cleared, so
    // IsHtmlOpen turns false and later WriteHtml calls do nothing.
    if (m_stream != nullptr) {
        ::fclose(m_stream);
        m_stream = nullptr;
    }
    if (m_output != nullptr) {
        m_output->Remove();
        m_output.reset();
    }
    m_template = CTemplateFile();
    m_outputPage.clear();
}

void CImageMap::ThrowPageWriteError(int errnoValue, int line) const
{
    throw new CWriteError(m_outputPage, WriteFailureCode(errnoValue), QV_SOURCE_FILE, line);
}

void CImageMap::OpenHtml(const std::string& pagePath, uint32_t flags)
{
    // An output left open by a failed save is discarded before anything new is opened.
    DiscardHtml();
    RunLoggedStep(
        "CImageMap::OpenHtml failed\n",
        [&] {
            // Only a regular file is opened: a FIFO, a device or a folder from a style someone
            // else saved must neither block the open nor feed an endless scan.
            std::string templatePath = GetStyle() != nullptr ? GetStyle()->GetTemplatePath() : std::string();
            // The template is opened and checked before any output file exists, so a bad template
            // leaves nothing on disk.
            CFileHandle file;
            if (templatePath.empty() || !file.fopen(templatePath, "rb"))
                ThrowTemplateNotFound();
            m_template = CTemplateFile(std::move(file));
            if (!m_template.CheckValid())
                throw new CTemplateError(kTemplateWithoutMarker, QV_SOURCE_FILE, __LINE__);

            // Set before the first possible write error, so every CWriteError below names the
            // page.
            m_outputPage = pagePath;
            RecordMapPage(*this, pagePath);
            struct stat info {};
            // A folder in the page's place is reported as EISDIR before any temporary file is
            // made.
            if (::stat(pagePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                ThrowPageWriteError(EISDIR, __LINE__);
            m_output = std::make_unique<CReplacementFile>();
            if (int error = m_output->Create(pagePath, kPageTempPrefix))
                ThrowPageWriteError(error, __LINE__);
            // Once released, the descriptor belongs to nobody until fdopen succeeds, so on failure
            // it is closed here; m_output stays set so the cleanup lambda still removes the
            // temporary file.
            int fd = m_output->ReleaseFd();
            m_stream = ::fdopen(fd, "wb");
            if (m_stream == nullptr) {
                int error = errno;
                ::close(fd);
                ThrowPageWriteError(error, __LINE__);
            }
            if ((flags & kSaveTemporary) != 0)
                AddTempFileOutsideTempFolder(pagePath);
            m_template.OutputHeader(m_stream, pagePath);
            // Works because m_stream is set just above; before that, WriteHtml would skip the
            // text.
            WriteHtml("<map name='" + std::string(kImageMapName) + "' title='Site Map'>\n");
        },
        [this] { DiscardHtml(); });
}

void CImageMap::WriteHtml(std::string_view text)
{
    if (m_stream == nullptr || text.empty())
        return;
    // Clearing errno makes the reported error come from this fwrite alone, 0 if it set none.
    errno = 0;
    if (::fwrite(text.data(), 1, text.size(), m_stream) != text.size())
        ThrowPageWriteError(errno, __LINE__);
}

bool IsLinkableAreaHref(std::string_view href)
{
    const auto startsWith = [href](std::string_view prefix) {
        return href.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), href.begin(), [](char a, char b) {
                   return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
               });
    };
    if (startsWith("http://") || startsWith("https://") || startsWith("file:"))
        return true;
    const size_t colon = href.find(':');
    // When none of "/?#" occurs, find_first_of gives npos, which is never below colon, so the href
    // is refused.
    return colon == std::string_view::npos || href.find_first_of("/?#") < colon;
}

std::optional<std::string> CImageMap::GetAreaHref(const CPage& page) const
{
    const CLink* own = page.FindOwnLink();
    // The page's own link supplies the protocol; without one, ProtocolOther is used.
    std::string href = CanonicalizeUrlForHtml(GetPageUri(&page), own != nullptr ? own->GetProtocol() : ProtocolOther);
    if (!IsLinkableAreaHref(href))
        return std::nullopt;
    return href;
}

void CImageMap::WriteArea(const CanvasRect& rect, const std::optional<std::string>& href, std::string_view alt)
{
    WriteHtml(AreaLine(rect, href, alt));
}

void CImageMap::AddLink(const CPage* page, const CanvasRect& rect)
{
    // A page without its own link gets no area at all.
    if (m_stream == nullptr || page == nullptr || page->FindOwnLink() == nullptr)
        return;
    RunLoggedStep(
        "CImageMap::AddLink failed\n", [&] { WriteArea(rect, GetAreaHref(*page), XmlEscape(page->GetTitle().view())); },
        NoCleanUp);
}

void CImageMap::AddMapPageLink(int32_t number, const CanvasRect& rect)
{
    if (m_stream == nullptr)
        return;
    RunLoggedStep(
        "CImageMap::AddLink failed\n", [&] {
            // A file name escaped whole is always a relative address of one segment.
            WriteArea(rect, EscapeFileNameForUrl(GetSubMapPath(number, false)), {});
        },
        NoCleanUp);
}

// Order matters: the data is flushed and synced before Commit, so the page is replaced only by a
// complete file, and any failure on the way lets the cleanup remove the temporary file.
void CImageMap::CloseHtml()
{
    if (m_stream == nullptr)
        return;
    RunLoggedStep(
        "CImageMap::CloseHtml failed\n",
        [&] {
            const bool buttons = GetStyle() != nullptr && GetStyle()->GetKind() == kSimMapStyleKind;
            // The picture's address is the page's own file name with ".png", relative to the page.
            std::string source = EscapeFileNameForUrl(ReplaceExtension(".png", ExtractFileName(m_outputPage)));
            std::string tag =
                "</map>\n<img src='" + source + "' alt='" + std::string(buttons ? kButtonsAlt : kThumbnailsAlt) +
                "' style='border: 0px;' width='" + std::to_string(m_pictureRect.Width()) + "' height='" +
                std::to_string(m_pictureRect.Height()) + "' usemap='#" + std::string(kImageMapName) + "'>";
            WriteHtml(tag);
            m_template.OutputFooter(m_stream, m_outputPage);
            if (::fflush(m_stream) != 0)
                ThrowPageWriteError(errno, __LINE__);
            if (::fsync(::fileno(m_stream)) != 0)
                ThrowPageWriteError(errno, __LINE__);
            // The stream is taken out before fclose, so if fclose fails the cleanup's DiscardHtml
            // does not close it a second time.
            FILE* stream = std::exchange(m_stream, nullptr);
            if (::fclose(stream) != 0)
                ThrowPageWriteError(errno, __LINE__);
            if (int error = m_output->Commit())
                ThrowPageWriteError(error, __LINE__);
            // Dropped after Commit so that a later DiscardHtml, including the destructor's, cannot
            // Remove the committed page.
            m_output.reset();
            m_template = CTemplateFile();
            m_outputPage.clear();
        },
        [this] { DiscardHtml(); });
}

// --- preview and print

void CImageMap::DrawPreview(Canvas& canvas, const CanvasRect& rect)
{
    // The rectangle is filled even when there is no picture, so an empty map still shows a blank
    // preview.
    canvas.FillRect(rect, kWindowColour);
    const int rectWidth = rect.Width();
    const int rectHeight = rect.Height();
    if (rectWidth <= 0 || rectHeight <= 0 || m_picture.IsEmpty())
        return;
    const int pictureWidth = m_picture.Width();
    const int pictureHeight = m_picture.Height();
    int width = pictureWidth;
    int height = pictureHeight;
    if (pictureWidth != rectWidth || pictureHeight != rectHeight) {
        // The factor is a whole-number division plus 1: 800x600 in 300x200 gives max(2,3)+1 = 4,
        // drawn 200x150 at offset (50,25); 100x50 in 300x200 gives factor 1, drawn 1:1 and
        // centred.
        const int factor = std::max(pictureWidth / rectWidth, pictureHeight / rectHeight) + 1;
        width = pictureWidth / factor;
        height = pictureHeight / factor;
    }
    // As the PNG shows it.
    Picture fixed = ConvertToFixedColours(m_picture);
    const int left = rect.left + (rectWidth - width) / 2;
    const int top = rect.top + (rectHeight - height) / 2;
    canvas.DrawPicture(CanvasRect{left, top, left + width, top + height}, fixed.View());
}

void CImageMap::PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable)
{
    // Page numbers count from 1; 0, negative numbers and numbers past the list print nothing.
    if (page < 1 || static_cast<size_t>(page) > m_printPages.size())
        return;
    CPage* start = m_printPages[static_cast<size_t>(page) - 1];
    if (start == GetStartPage()) {
        PrintMap(canvas, *this, printable);
        return;
    }
    if (GetStyle() == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    // The sub-map gets a clone of the style, is parented to this map and lives only for this call;
    // its Create() lays it out before it is printed.
    std::unique_ptr<CSiteMap> made = CreateSiteMap(GetStyle()->Clone());
    auto* subMap = dynamic_cast<CImageMap*>(made.get());
    if (subMap == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    subMap->SetStartPage(start);
    subMap->SetParentMap(this);
    subMap->Create();
    PrintMap(canvas, *subMap, printable);
}

void CImageMap::PrintMap(Canvas& canvas, CImageMap& map, const CanvasRect& printable)
{
    // Save is paired with the Restorer's destructor, so the canvas is restored even when scaling
    // or Draw throws.
    canvas.Save();
    struct Restorer {
        Canvas& canvas;
        ~Restorer() { canvas.Restore(); }
    } restorer{canvas};
    CPageSetup& setup = map.GetPageSetup();
    // The mapping is set before Draw and is not reset by it, so the map draws in picture
    // coordinates scaled and aligned within printable.
    setup.ScalePrintPicture(setup.scale, canvas.LogicalDpiX(), printable, canvas);
    CPageSetup::AlignPrintPicture(map.GetPictureRect(), printable, canvas, setup.horizontalAlignment,
                                  setup.verticalAlignment);
    map.Draw(canvas);
}
