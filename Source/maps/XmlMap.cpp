// CXmlMap: the XSL map's record, its save through the map template, its preview, its page as
// text and its print hooks. The site XML writer's steps are in SiteXml.cpp.
#include "maps/XmlMap.h"

#include <exception>

#include "crawl/Site.h"
#include "crawl/Web.h"
#include "engines/thumbnail/MapPrintRenderer.h"
#include "engines/thumbnail/Thumbnail.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MessageTable.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PathUtil.h"
#include "foundation/StatusBridge.h"
#include "foundation/TemplateFile.h"
#include "foundation/XmlDoc.h"
#include "maps/MapPageRecord.h"
#include "maps/SiteXml.h"
#include "maps/XmlMapStyle.h"
#include "maps/XslTemplateOptions.h"
#include "platform/Url.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kCannotPreviewText = 50002;

// The template of a map, loaded as outside input; a name that is no plain file name is the
// template-not-found error.
CXmlDoc LoadMapTemplate(const CXmlMap& map)
{
    // GetTemplatePath gives "" both without an XSL style and for a name that is not a plain file
    // name, so both cases end in the template-not-found error instead of a load.
    std::string path = map.GetTemplatePath();
    if (path.empty())
        ThrowTemplateNotFound();
    CXmlDoc tpl;
    // Loaded as XmlSourceKind::Template, the kind used for user-added files; the map's own site
    // XML is loaded as XmlSourceKind::Own.
    tpl.Load(path, XmlSourceKind::Template);
    return tpl;
}

} // namespace

CXmlMap::CXmlMap(std::unique_ptr<CXmlMapStyle> style) : CSiteMap(std::move(style)) {}

CXmlMap::CXmlMap() = default;

CXmlMap::~CXmlMap() = default;

void CXmlMap::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CXmlMap::Read\n");
    // Read and Write keep the same order, the base record first and then the 32-bit reserved
    // value; any other order would misalign the fields that follow in the stream.
    CSiteMap::Read(is);
    m_reserved = is.ReadInt32();
}

void CXmlMap::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CXmlMap::Write\n");
    CSiteMap::Write(os);
    os.WriteInt32(m_reserved);
}

bool CXmlMap::IsValid() const
{
    // GetXmlStyle's dynamic_cast yields null when the style is some other CMapStyle kind, and that
    // makes the map invalid.
    return CSiteMap::IsValid() && GetXmlStyle() != nullptr;
}

CXmlMapStyle* CXmlMap::GetXmlStyle() const
{
    return dynamic_cast<CXmlMapStyle*>(GetStyle());
}

std::string CXmlMap::GetTemplatePath() const
{
    const CXmlMapStyle* style = GetXmlStyle();
    return style != nullptr ? GetMapTemplatePath(style->GetTemplateName()) : std::string();
}

void CXmlMap::Create()
{
    try {
        // A missing XSL style is an internal error, and a missing template is the
        // template-not-found error; both are checked before the template's parameters are read.
        CXmlMapStyle* style = GetXmlStyle();
        if (style == nullptr)
            throw new CInternalError(QV_SOURCE_FILE, __LINE__);
        if (GetTemplatePath().empty())
            ThrowTemplateNotFound();
        style->ReadTemplateParams();
    } catch (CError*) {
        LogPrintf(LOG_ERRORS, "CXmlMap::Create failed\n");
        throw;
    }
}

void CXmlMap::Save(const std::string& path, uint32_t flags, int depth)
{
    // Checked first: a save of the page must not write anything before it fails.
    if ((flags & kSaveOutputPage) != 0 && GetTemplatePath().empty())
        ThrowTemplateNotFound();
    // Progress is split into sub-ranges: 0 to 30 for the base save, 30 to 75 for writing and
    // loading the site XML, then the absolute values 80 and 100 around the transform.
    SetProgressRange(0, 30);
    // An empty path saves to the map's own path.
    CSiteMap::Save(path.empty() ? GetMapPath() : path, flags, depth);
    // Without kSaveOutputPage only the base record is saved.
    if ((flags & kSaveOutputPage) == 0)
        return;

    const std::string pagePath = GetPagePath();
    // The site XML sits beside the page with the extension swapped; a page "map.html" gets
    // "map.xml".
    const std::string xmlPath = ReplaceExtension(".xml", pagePath);
    // Both files are registered before anything below can throw, so a temporary save lists them
    // even when the transform fails.
    if ((flags & kSaveTemporary) != 0) {
        AddTempFileOutsideTempFolder(pagePath);
        AddTempFileOutsideTempFolder(xmlPath);
    }
    CXmlDoc tpl = LoadMapTemplate(*this);
    ReportProgress(60);
    // The template's "wsxml-option" flags are ORed in before SaveXml, so the site XML contains
    // what the template asks for.
    flags |= ReadXslTemplateOptions(tpl);

    SetProgressRange(30, 75);
    SaveXml(xmlPath, flags);
    ReportProgress(20);
    CXmlDoc xml;
    xml.Load(xmlPath, XmlSourceKind::Own);
    ReportProgress(40);
    tpl.SetXslNamespace();
    // Values are passed as numbers; a stored name never becomes part of an expression.
    const CXmlMapStyle& style = *GetXmlStyle();
    // Unused slots have empty names and are skipped; each named value is widened to int64_t and
    // set as a numeric parameter.
    for (size_t i = 0; i < CXmlMapStyle::kParamCount; ++i) {
        const CXmlMapParam& param = style.GetParam(i);
        if (!param.name.empty())
            tpl.SetXslParam(param.name, static_cast<int64_t>(param.value));
    }
    SetProgress(80);
    // RecordMapPage runs before the transform writes pagePath.
    RecordMapPage(*this, pagePath);
    xml.TransformToFile(tpl, pagePath);
    SetProgress(100);
}

void CXmlMap::DrawPreview(Canvas& canvas, const CanvasRect& rect)
{
    // An empty or inverted rectangle draws nothing, not even the white fill.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    canvas.FillRect(rect, kWhite);
    const CanvasRect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    // The preview is a square whose side is the inner height.
    const int side = inner.Height();
    // A smaller square has no pixel to copy from (1, 1).
    if (side < 2)
        return;
    try {
        CThumbnail preview;
        preview.Create();
        SetProgressRange(0, 75);
        std::string page = SaveTempPreview();
        ReportProgress(100);
        SetProgressRange(75, 100);
        preview.SetSize(side, side);
        std::optional<Picture> picture = preview.SnapUrl(CreateFileUrl(page));
        ReportProgress(100);
        // A missing picture, or one smaller than the square, leaves only the white fill.
        if (picture && picture->Width() >= side && picture->Height() >= side) {
            // Centres horizontally: with inner.Width() 98 and side 58, left is inner.left + (98 -
            // 58 + 1) / 2 = inner.left + 20.
            int left = inner.left + (inner.Width() - side + 1) / 2;
            CanvasRect target{left, inner.top, left + side - 1, inner.top + side - 1};
            canvas.DrawPicture(target, picture->View().Part(1, 1, side - 1, side - 1));
        }
    } catch (CXslTransformError* e) {
        DeleteError(e);
        canvas.Save();
        canvas.SetFont(FontDesc{-14, 400, false, "Sans", true});
        canvas.SetTextColor(kBlack);
        canvas.SetBkMode(BackgroundMode::Transparent);
        CanvasRect textRect = rect;
        canvas.DrawText(textRect, LoadStringTableText(kCannotPreviewText),
                        TextCenter | TextVCenter | TextSingleLine | TextNoPrefix);
        canvas.Restore();
    } catch (CError* e) {
        LogPrintf(LOG_ERRORS, "CXmlMap:DrawPreview caught CError\n");
        DeleteError(e);
    } catch (const std::exception&) {
        LogPrintf(LOG_ERRORS, "CXmlMap:DrawPreview caught CException\n");
    }
}

bool CXmlMap::GetHtmlText(std::string& text)
{
    std::string xmlText;
    {
        // The output is scoped so that it is closed and destroyed before xmlText is parsed.
        CXmlOutput out(xmlText);
        const CSite* site = GetWeb().GetMainSite();
        const CPage* first = site != nullptr ? site->GetFirstPage() : nullptr;
        // Written with no parent, the temporary flag and depth 0; without a main site or a first
        // page, first is null.
        WritePage(*this, &out, first, nullptr, kSaveTemporary, 0);
        out.Close();
    }
    CXmlDoc tpl = LoadMapTemplate(*this);
    CXmlDoc xml;
    xml.LoadXMLUtf8(xmlText, XmlSourceKind::Own);
    // Returns true once the transform finishes; failures arrive as exceptions.
    text = xml.TransformToString(tpl);
    return true;
}

void CXmlMap::BeginPrinting(PrintInfo& /*info*/, Canvas& /*canvas*/)
{
    // The renderer takes the page path at the start of a print job; the other print hooks do
    // nothing until this has run.
    m_printRenderer = std::make_unique<CMapPrintRenderer>(GetPagePath());
}

void CXmlMap::PreparePrintPages(PrintInfo& info, Canvas& canvas, const CanvasRect& printable)
{
    if (m_printRenderer == nullptr)
        return;
    m_printRenderer->BeginMapPrint(canvas, printable);
    // One printed page per tile: a page three tiles across and two down gives maxPage 6.
    info.maxPage = m_printRenderer->TilesAcross() * m_printRenderer->TilesDown();
}

void CXmlMap::PrintPage(int32_t page, Canvas& canvas, const CanvasRect& printable)
{
    if (m_printRenderer != nullptr)
        m_printRenderer->PrintMapTile(page, canvas, printable);
}

void CXmlMap::EndPrinting(PrintInfo& /*info*/, Canvas& /*canvas*/)
{
    // Frees the renderer, so PreparePrintPages or PrintPage without a new BeginPrinting does
    // nothing.
    m_printRenderer.reset();
}
