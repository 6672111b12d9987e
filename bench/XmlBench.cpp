// Speed of the XML layer: compiled selections and expression values over a page model, and a
// transform of a large site document.
#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlXPath.h"
#include "platform/XmlLayer.h"

namespace {

// main is the library's; the layer starts before it, while there is one thread.
const bool g_xmlLayerStarted = (InitXmlLayer(), true);

// A page model of about 5,000 elements: paragraphs with links, half of them with an href.
CXmlDoc& PageModel()
{
    // The model is built once, by a lambda that initializes a function-local static, so all three
    // expression benchmarks share one document and its build cost stays out of their timed loops.
    static CXmlDoc doc = [] {
        CXmlDoc d;
        d.Create();
        d.SetPreserveWhiteSpace(true);
        XmlNode root = AppendElement(d.Document(), "doc");
        SetAttr(root, "url", "http://www.qtest.localhost/");
        for (int i = 0; i < 1250; ++i) {
            XmlNode p = AppendElement(root, "p");
            SetAttr(p, "wsx-line", int32_t{i});
            AppendText(p, "Paragraph text number " + std::to_string(i));
            for (int j = 0; j < 3; ++j) {
                XmlNode a = AppendElement(p, "a");
                // Links 0 and 2 of even paragraphs and link 1 of odd ones get an href: 625 × 2 +
                // 625 × 1 = 1,875 of the 3,750 links.
                if ((i + j) % 2 == 0)
                    SetAttr(a, "href", "/page" + std::to_string(i * 3 + j) + ".htm");
                AppendText(a, "link");
            }
        }
        return d;
    }();
    return doc;
}

// A site document of `pages` pages nested up to maxDepth levels.
std::string SiteXml(int pages, int maxDepth)
{
    std::string xml = "<sitemap><stats pages='" + std::to_string(pages) + "'/>";
    // Counts the page elements still open; each page stays open so that the next one nests inside
    // it.
    int depth = 0;
    for (int i = 0; i < pages; ++i) {
        xml += "<page id='" + std::to_string(i) + "' url='http://www.qtest.localhost/p" + std::to_string(i) +
               "' size='" + std::to_string(1000 + i) + "'><title>Page " + std::to_string(i) + "</title>";
        // Goes one level deeper for a while, then climbs back to the top.
        if (++depth < maxDepth && i % 67 != 66)
            continue;
        // A run of pages is closed, with all its ancestors, when depth reaches maxDepth or at
        // every page with i % 67 == 66; with maxDepth 300 the second rule comes first, so pages 0
        // to 66 nest 67 deep and depth never passes 67.
        for (; depth > 0; --depth)
            xml += "</page>";
    }
    // Closes the pages open after the last one; for 20,000 pages, 20,000 % 67 = 34, so pages
    // 19,966 to 19,999 are closed here.
    for (; depth > 0; --depth)
        xml += "</page>";
    return xml + "</sitemap>";
}

const char kSiteTemplate[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='UTF-8'/><xsl:param name='title' select=\"''\"/>"
    "<xsl:template match='/'><html><body><h1><xsl:value-of select='$title'/></h1>"
    "<p><xsl:value-of select=\"format-number(sum(//page/@size), '#,##0')\"/></p>"
    "<ul><xsl:apply-templates select='sitemap/page'/></ul></body></html></xsl:template>"
    "<xsl:template match='page'><li><a href='{@url}'><xsl:value-of select='title'/></a>"
    "<xsl:if test='page'><ul><xsl:apply-templates select='page'/></ul></xsl:if></li></xsl:template>"
    "</xsl:stylesheet>";

void BM_QuerySelect(benchmark::State& state)
{
    CXmlDoc& doc = PageModel();
    std::string error;
    // Compiled once outside the loop, so each iteration times only Select over the model.
    std::optional<CXPathQuery> query = CXPathQuery::Compile("//a[@href]", error);
    size_t found = 0;
    for (auto _ : state) {
        auto nodes = query->Select(doc.Document(), {}, error);
        // A failed select counts as 0; the last count becomes the nodes counter, 1,875 for this
        // model.
        found = nodes ? nodes->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["nodes"] = static_cast<double>(found);
}
BENCHMARK(BM_QuerySelect)->Unit(benchmark::kMicrosecond);

void BM_EvalXPathStringOnNode(benchmark::State& state)
{
    CXmlDoc& doc = PageModel();
    // Index 100 needs at least 101 matches; the expression then reads one link's own href and its
    // parent paragraph's line number.
    XmlNode link = doc.SelectNodes("//a[@href]")[100];
    for (auto _ : state)
        benchmark::DoNotOptimize(EvalXPathString("concat(../@wsx-line, ':', @href)", link));
}
BENCHMARK(BM_EvalXPathStringOnNode)->Unit(benchmark::kMicrosecond);

void BM_EvalXPathStringWholeModel(benchmark::State& state)
{
    CXmlDoc& doc = PageModel();
    // Unlike the single-node case, count walks every element of the model on each call.
    for (auto _ : state)
        benchmark::DoNotOptimize(EvalXPathString("count(//a[@href])", doc.Document()));
}
BENCHMARK(BM_EvalXPathStringWholeModel)->Unit(benchmark::kMicrosecond);

void BM_TransformSiteToString(benchmark::State& state)
{
    // Parsing both documents and setting the parameter happen before the loop, so only the
    // transform is timed.
    CXmlDoc site;
    site.LoadXML(SiteXml(20000, 300));
    CXmlDoc style;
    style.LoadXML(kSiteTemplate);
    style.SetXslParam("title", "Site map");
    size_t bytes = 0;
    for (auto _ : state) {
        std::string html = site.TransformToString(style);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    // ru_maxrss is the peak of the whole process so far, in kilobytes on Linux, so it also holds
    // earlier benchmarks' memory such as the page model.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TransformSiteToString)->Unit(benchmark::kMillisecond);

} // namespace
