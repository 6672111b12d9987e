// The mirroring test checker.
#include "MirrorChecker.h"

#include <array>

#include "checking/CheckerRegistry.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/XmlDoc.h"

namespace checking_test {

namespace {

// The 24 local names that MirrorTextType treats as block elements. Every other name is inline.
constexpr std::array<std::string_view, 24> kBlocks = {
    "html", "body", "head", "title", "div", "p",   "h1", "h2",    "h3",    "h4", "h5", "h6",
    "ul",   "ol",   "li",   "table", "tr",  "td",  "th", "form", "blockquote", "pre", "dl", "dd"};

// The text after the last colon, so "svg:rect" gives "rect" and a name without a colon stays
// whole.
std::string_view LocalPart(std::string_view name)
{
    size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace

MirrorOptions& GetMirrorOptions()
{
    // One function-local static, so every mirror checker in the process reads and records into the
    // same options.
    static MirrorOptions s_options;
    return s_options;
}

uint32_t MirrorTextType(std::string_view localName)
{
    // A linear search over kBlocks. Unknown and empty names get kInline.
    for (std::string_view block : kBlocks)
        if (block == localName)
            return CTextAnalysis::kBlock;
    return CTextAnalysis::kInline;
}

void CMirrorChecker::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    MirrorOptions& options = GetMirrorOptions();
    options.parsedFiles.push_back(path);
    // An empty string stands in when there is no page, which keeps checkedUrls the same length as
    // parsedFiles.
    options.checkedUrls.push_back(GetPage() != nullptr ? GetPage()->GetUrl().str() : std::string());
    // The count starts at 0 for each file, so throwAtElement counts the elements of each file from
    // 1.
    int elements = 0;
    // A preloaded document replaces the file load and returns before the leaveOpen divs are
    // opened.
    if (auto preloaded = options.preloaded.find(path); preloaded != options.preloaded.end()) {
        if (XmlNode top = preloaded->second->DocumentElement())
            Mirror(top, elements);
        return;
    }
    CXmlDoc file;
    // Whitespace is kept, so whitespace-only text between elements also reaches AppendText.
    file.SetPreserveWhiteSpace(true);
    try {
        file.Load(path, XmlSourceKind::Outside);
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CMirrorChecker: %s does not load\n", path.c_str());
        return;
    }
    if (XmlNode top = file.DocumentElement())
        Mirror(top, elements);
    for (int i = 0; i < options.leaveOpen; ++i)
        OpenElement("div", 1, 1, CTextAnalysis::kBlock);
}

void CMirrorChecker::Mirror(XmlNode element, int& elements)
{
    const MirrorOptions& options = GetMirrorOptions();
    // The count goes up before the element opens, in document order. With throwAtElement 3,
    // <html><head/><body/></html> throws at body, with html and head still open.
    if (++elements == options.throwAtElement)
        throw new CMsgError("the test checker throws", 0xE000A, QV_SOURCE_FILE, __LINE__);
    std::string name = Name(element);
    std::string_view local = LocalPart(name);
    // Compared with the local name, so a throwAtName of "rect" also matches "svg:rect".
    if (!options.throwAtName.empty() && local == options.throwAtName)
        throw new CMsgError("the test checker throws", 0xE000A, QV_SOURCE_FILE, __LINE__);
    auto line = static_cast<int32_t>(SourceLine(element));
    // The full name, prefix included, goes in with an empty namespace. The column is always 1.
    OpenElement(OutsideName{"", name}, line, 1, MirrorTextType(local));
    XmlAttributes attributes = Attributes(element);
    // Attributes are set right after OpenElement, so they land on the element just opened.
    for (const auto& [attribute, value] : attributes)
        SetAttribute(OutsideName{"", attribute}, value);
    // Several rules can match one element. A missing or empty attribute adds no link.
    for (const MirrorLinkAttribute& link : options.links) {
        if (link.element != local)
            continue;
        std::string url = GetAttributeText(attributes, link.attribute);
        if (!url.empty())
            AddLink(url, link.linkType, line, 1, link.parseInline, link.expectedMimeType);
    }
    // Children are visited in order. Node types other than element, text, CDATA and comment are
    // dropped.
    for (XmlNode child = FirstChild(element); child; child = NextSibling(child)) {
        switch (Type(child)) {
        case XmlNodeType::Element:
            Mirror(child, elements);
            break;
        case XmlNodeType::Text:
        case XmlNodeType::CData:
            AppendText(Value(child));
            break;
        case XmlNodeType::Comment:
            AppendNode(CreateComment(GetModel(), Value(child)));
            break;
        default:
            break;
        }
    }
    // Closed only after all its children, so the model nests as the file does.
    CloseElement();
}

namespace {

std::unique_ptr<CValidator> MakeMirrorChecker(CValidator& creator)
{
    return std::make_unique<CMirrorChecker>(creator);
}

} // namespace

void RegisterMirrorChecker()
{
    RegisterChecker("html", MakeMirrorChecker);
}

// When no factory was registered for the kind, m_previous stays default-constructed, and the
// destructor registers that.
ScopedChecker::ScopedChecker(std::string kind, CheckerFactory factory) : m_kind(std::move(kind))
{
    if (const CheckerFactory* previous = FindChecker(m_kind))
        m_previous = *previous;
    RegisterChecker(m_kind, std::move(factory));
}

ScopedChecker::~ScopedChecker()
{
    RegisterChecker(m_kind, std::move(m_previous));
}

ScopedMirrorChecker::ScopedMirrorChecker() : ScopedChecker("html", MakeMirrorChecker) {}

} // namespace checking_test
