// AddLink: links found by checkers enter the site model, and embedded resources are mirrored in
// place (fetched once, parsed when they are HTML, and cached as a small model fragment in the
// resource's page for the next page that embeds it).
#include <algorithm>
#include <climits>
#include <memory>

#include "checking/ModelIndex.h"
#include "checking/Validator.h"
#include "crawl/BrowserControl.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/StatusBridge.h"
#include "foundation/XmlDoc.h"
#include "platform/FileTime.h"

namespace {

constexpr uint32_t kTextAnalyzing = 50004;

// The text length Serialize would give an attribute value or text: markup characters count as
// the references they become. An upper bound is enough here.
size_t EscapedLength(std::string_view text)
{
    size_t length = text.size();
    for (char c : text) {
        switch (c) {
        case '<':
        case '>':
            length += 3;
            break;
        case '&':
        case '\r':
        case '\n':
        case '\t':
            length += 4;
            break;
        case '"':
            length += 5;
            break;
        default:
            break;
        }
    }
    return length;
}

// The length of the node's serialised text, counted until it reaches limit (then limit). Walks
// the tree without recursion and never serialises it.
size_t MeasureFragment(XmlNode top, size_t limit)
{
    size_t length = 0;
    XmlNode node = top;
    while (node && length < limit) {
        switch (Type(node)) {
        case XmlNodeType::Element: {
            std::string name = Name(node);
            length += 2 * name.size() + 5; // "<name>" and "</name>"
            for (const auto& [attribute, value] : Attributes(node))
                length += attribute.size() + 4 + EscapedLength(value);
            break;
        }
        case XmlNodeType::Text:
            length += EscapedLength(Value(node));
            break;
        default:
            length += Value(node).size() + 9; // comments and instructions with their marks
            break;
        }
        // Depth first: the first child, else the next sibling of the node or of an ancestor.
        if (XmlNode child = FirstChild(node); child && Type(node) == XmlNodeType::Element) {
            node = child;
            continue;
        }
        while (node && node != top && !NextSibling(node))
            node = Parent(node);
        node = node && node != top ? NextSibling(node) : XmlNode();
    }
    return std::min(length, limit);
}

// The local part of an element name: after its last ':'.
std::string LocalName(XmlNode element)
{
    std::string name = Name(element);
    size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

int32_t ClampLength(uint32_t length)
{
    return static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
}

} // namespace

void CValidator::AddLink(std::string_view url, int32_t linkType, int32_t line, int32_t column, bool parseInline,
                         std::string_view expectedMimeType)
{
    CValidator& root = GetRoot();
    if (root.m_aheadMode) {
        if (url.empty())
            return;
        // Mirroring a resource in place fetches it: only the page's check may.
        if (parseInline) {
            root.m_aheadSpoilt = true;
            return;
        }
        AheadRecord record;
        record.kind = AheadRecord::Link;
        record.url = std::string(url);
        record.linkType = linkType;
        record.expectedMimeType = std::string(expectedMimeType);
        record.pageLine = PageLine(line);
        record.column = column;
        root.m_aheadRecords.push_back(std::move(record));
        return;
    }
    const CLink* entered = nullptr;
    CPage* target = EnterLink(url, linkType, PageLine(line), column, expectedMimeType, entered);
    if (target == nullptr || !parseInline || target == GetPage())
        return;
    AddInlineResource(*target, *entered, line, column, expectedMimeType);
}

CPage* CValidator::EnterLink(std::string_view url, int32_t linkType, int32_t pageLine, int32_t column,
                             std::string_view expectedMimeType, const CLink*& entered)
{
    CPage* page = GetPage();
    if (url.empty() || page == nullptr || page->GetSite() == nullptr || IsModelOnly())
        return nullptr;
    auto link = std::make_unique<CLink>(linkType, url, page);
    link->SetPosition(pageLine, column);
    entered = link.get();
    CPage* target = page->AddLink(std::move(link));
    if (target != nullptr && !expectedMimeType.empty())
        target->SetExpectedMimeType(expectedMimeType);
    return target;
}

void CValidator::AddInlineResource(CPage& target, const CLink& link, int32_t line, int32_t column,
                                   std::string_view expectedMimeType)
{
    CValidator& root = GetRoot();
    CPage& page = *root.m_page;
    XmlNode embedding = root.m_current;
    if (Type(embedding) != XmlNodeType::Element) {
        LogPrintf(LOG_ERRORS, "CValidator::AddLink: no element to mirror %s in\n", target.GetUrl().c_str());
        return;
    }
    // A local file is read only for a check of local files: a remote page must not pull one
    // into the model.
    if (target.GetOwnLink().GetProtocol() == ProtocolFile && page.GetOwnLink().GetProtocol() != ProtocolFile) {
        LogPrintf(LOG_ERRORS, "CValidator::AddLink: local file %s not read for %s\n", target.GetUrl().c_str(),
                  page.GetUrl().c_str());
        return;
    }
    if (std::find(root.m_inlinePages.begin(), root.m_inlinePages.end(), &target) != root.m_inlinePages.end()) {
        LogPrintf(LOG_ERRORS, "CValidator::AddLink: %s embeds itself\n", target.GetUrl().c_str());
        return;
    }

    // The model changes from here on: the rule runner's index of it is made again when next needed.
    if (XmlNode cached = target.UseCachedFragment()) {
        root.m_modelNames.reset();
        root.m_mirrorNames.reset();
        XmlNodePtr copy = CopyNode(cached, root.m_dom);
        SetAttr(XmlNode(copy.get()), "wsx-line", PageLine(line));
        SetAttr(XmlNode(copy.get()), "wsx-col", column);
        FlushText();
        XmlNode added = AppendChild(embedding, std::move(copy));
        root.m_inlineElements.insert(added.get());
        return;
    }

    CBrowserControl* browser = GetBrowser();
    if (browser == nullptr)
        return;
    ShowStatusFormat(kTextAnalyzing, target.GetUrl().c_str());
    CPageHeaders response;
    browser->DownloadPage(response, target, DownloadCheckableOnly);

    root.m_modelNames.reset();
    root.m_mirrorNames.reset();
    std::string name = "wsx-" + LocalName(embedding);
    XmlNode facts = OpenNamedElement(name, std::nullopt, line, column, CTextAnalysis::kNotProse);
    SetAttr(facts, "full-url", target.GetUrl().view());
    SetAttr(facts, "expected-mime-type", expectedMimeType);
    SetAttr(facts, "mime-type", response.mimeType.view());
    SetAttr(facts, "file-size", ClampLength(response.contentLength));
    SetAttr(facts, "http-status", response.status);
    SetAttr(facts, "last-modified", FormatHttpDate(response.lastModified));
    SetAttr(facts, "last-modified-timestamp", static_cast<int64_t>(response.lastModified));

    if (response.IsStatusOk() && GetKindFromMimeType(response.mimeType.view()) == "html") {
        // Relative addresses inside resolve against the resource, and its links are not
        // followed; both return to the page also when the checker throws.
        root.m_inlinePages.push_back(&target);
        struct Restore {
            CPage& page;
            std::unique_ptr<CLink> base;
            bool follow;
            CValidator& root;
            ~Restore()
            {
                page.SetBaseLink(std::move(base));
                page.SetFollowLinks(follow);
                root.m_inlinePages.pop_back();
            }
        } restore{page, std::make_unique<CLink>(page.GetBaseLink(), LinkBase), page.HasFlag(kPageFollowLinks), root};
        page.SetFollowLinks(false);
        page.SetBaseLink(std::make_unique<CLink>(link, LinkBase));
        bool anyType = expectedMimeType.empty() || expectedMimeType.find('*') != std::string_view::npos;
        std::string type(anyType ? response.mimeType.view() : expectedMimeType);
        CValidator::ParseMimeType(browser->GetPageFileName(target), type);
    }
    CloseElement();

    if (facts) {
        root.m_inlineElements.insert(facts.get());
        size_t size = MeasureFragment(facts, kMaxCachedFragment);
        if (size < kMaxCachedFragment) {
            auto fragment = std::make_unique<CXmlDoc>();
            fragment->Create();
            AppendChild(fragment->Document(), CopyNode(facts, *fragment));
            target.SetCachedFragment(std::move(fragment), size);
        }
    }
    target.DeleteDownloadedFile();
}
