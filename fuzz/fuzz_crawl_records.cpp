// Fuzz target: a mutated site-check document whose root is a site or a map style, in every
// record version. Any input gives a clean error or a site whose pages, links and records can be
// walked (or a style whose texts and font can be used); everything is destroyed exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/Error.h"
#include "foundation/ObjIStream.h"
#include "maps/MapClasses.h"
#include "maps/MapStyle.h"
#include "maps/XmlMapStyle.h"

namespace {

// Adds up counts, sizes and depths that can only be reached by following each page's links, issues
// and headers and each exclusion, so a dangling object shows up under a sanitizer; the sum itself
// has no meaning.
int64_t Walk(const CSite& site)
{
    int64_t sum = site.CountObjects() + static_cast<int64_t>(site.GetMemoryUsage());
    sum += site.GetStartLink().GetAbsoluteUrl().size();
    for (const auto& page : site.GetPages()) {
        sum += static_cast<int64_t>(page->GetMemoryUsage()) + page->GetUrl().size() + page->GetMimeType().size();
        sum += page->GetStatusText().size() + page->GetMinLinkDepth();
        for (const CLink* link : page->GetIncomingLinks())
            sum += link->GetAbsoluteUrl().size() + (link->GetTargetPage() == page.get() ? 1 : 0);
        for (const auto& link : page->GetOutgoingLinks())
            sum += link->GetLine() + (link->GetOwnerPage() != nullptr ? 1 : 0);
        for (const CIssue& issue : page->GetIssues())
            sum += static_cast<int64_t>(issue.positions.size() + issue.GetMemoryUsage());
        sum += page->GetHeaders().GetMemoryUsage();
    }
    for (const auto& exclusion : site.GetExclusions())
        sum += exclusion->GetAbsoluteUrl().size();
    return sum;
}

int64_t Walk(const CMapStyle& style)
{
    int64_t sum = int64_t{style.GetKind()} + style.GetTitleStyle() + style.GetUrlStyle();
    sum += static_cast<int64_t>(style.GetTemplatePath().size());
    FontDesc font = style.GetLogFont(96);
    sum += int64_t{font.height} + font.weight + static_cast<int64_t>(font.face.size());
    // Only an XML style has a template name and parameters to follow.
    if (const auto* xml = dynamic_cast<const CXmlMapStyle*>(&style)) {
        sum += static_cast<int64_t>(xml->GetTemplateName().size());
        for (size_t n = 0; n < CXmlMapStyle::kParamCount; ++n)
            sum += static_cast<int64_t>(xml->GetParam(n).name.size()) + xml->GetParam(n).value;
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once per process, so the classes are registered and the web
    // exists before any input is read.
    static const bool s_ready = (RegisterCrawlClasses(), RegisterMapClasses(), CreateWeb(), true);
    (void)s_ready;

    std::vector<char> buffer;
    // The FILE reads from buffer, which is declared first and so outlives it.
    FILE* file = OpenBytes(buffer, data, size);
    if (file == nullptr)
        return 0;
    // Being volatile, the sums are kept even though nothing reads them.
    volatile int64_t sink = 0;
    try {
        CObjIStream is;
        is.Open(file, kAnyKindTag, kDocumentSecondTag);
        std::unique_ptr<CPersistentObj> root = is.TakeObject<CPersistentObj>();
        // Objects read but not taken as root move into rest and are destroyed when the try block
        // ends.
        std::vector<std::unique_ptr<CPersistentObj>> rest = is.ReleaseUntaken();
        if (const auto* site = dynamic_cast<const CSite*>(root.get()))
            sink = sink + Walk(*site);
        if (const auto* style = dynamic_cast<const CMapStyle*>(root.get()))
            sink = sink + Walk(*style);
        // Destroys the root before the objects in rest.
        root.reset();
    } catch (CError* e) {
        DeleteError(e);
    }
    // Reached on both the success and the error path, so the file is always closed.
    std::fclose(file);
    // Clears the pages the input left in the shared web before the next input.
    GetWeb().Clear();
    return 0;
}
