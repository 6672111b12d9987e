// The preview of an XSL map style drawn by the hidden renderer: the rendered page in a square
// centred in the rectangle, or the "cannot preview" text for a template that fails.
#include <gtest/gtest.h>

#include <vector>

#include "TempDir.h"
#include "ThumbnailEngineFixture.h"
#include "crawl/CrawlClasses.h"
#include "crawl/Link.h"
#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"
#include "platform/gfx/Canvas.h"

using namespace thumbnail_test;

namespace {

class XslPreviewEngine : public ThumbnailEngine {
protected:
    void SetUp() override
    {
        ThumbnailEngine::SetUp();
        // SetUp runs before every test, but the crawl classes are registered only once per
        // process: the static flag skips the later calls.
        static bool s_registered = false;
        if (!s_registered) {
            RegisterCrawlClasses();
            s_registered = true;
        }
        CreateWeb();
        // A hook that does nothing for any link and site. TearDown puts back an empty one after
        // the web is destroyed.
        SetRobotsTxtHook([](CLink&, CSite&) {});
        CWeb& web = GetWeb();
        web.SetCrawlScope(ScopeMap);
        web.SetDepthLimit(GetGlobalPrefs().crawlDepth);
        // The raw pointer goes to AddLink before the unique_ptr is moved into the web, which then
        // owns the link.
        auto start = std::make_unique<CLink>(LinkNormal, "http://h.test/", nullptr);
        web.AddLink(start.get());
        web.AdoptStartLink(std::move(start));
        CPage* home = web.FindPageById(1);
        home->SetStatus(HttpOk);
        home->SetTitle("Home");
        GetGlobalPrefs().mapTemplatesFolder = m_templates.Path().string() + "/";
    }
    void TearDown() override
    {
        DestroyWeb();
        SetRobotsTxtHook({});
        ThumbnailEngine::TearDown();
    }

    // The preview of a map of the template drawn into a 200 x 150 picture, black before.
    std::vector<uint32_t> Preview(const std::string& tpl)
    {
        m_templates.Write("T.xsl", tpl);
        GetGlobalPrefs().xslTemplates.SetItems({"T.xsl"});
        auto style = std::make_unique<CXmlMapStyle>();
        style->SetTemplate(kXmlMapStyleKindBase, "T.xsl");
        std::unique_ptr<CSiteMap> map = CreateSiteMap(std::move(style));
        // Each uint32_t is one pixel, so a row is 200 * 4 bytes. The canvas draws straight into
        // this vector, and opaque black marks any pixel the preview leaves untouched.
        std::vector<uint32_t> pixels(200 * 150, 0xFF000000u);
        RgbBuffer buffer{reinterpret_cast<uint8_t*>(pixels.data()), 200, 150, 200 * 4};
        Canvas canvas(buffer);
        map->DrawPreview(canvas, {0, 0, 200, 150});
        return pixels;
    }

    TempDir m_templates;
};

// Counts the pixels of colour in the columns [left, right) and rows [top, bottom).
int Count(const std::vector<uint32_t>& pixels, uint32_t colour, int left, int top, int right, int bottom)
{
    // Pixels are indexed as y * 200 + x, so the vector must have the 200-pixel rows that Preview
    // makes. An empty range counts 0.
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += pixels[static_cast<size_t>(y * 200 + x)] == colour ? 1 : 0;
    return count;
}

} // namespace

TEST_F(XslPreviewEngine, RenderedPageInACentredSquare)
{
    // The body paints the whole page #3366CC with no margin, so blue fills the square. The first
    // check needs more than 90% of the 145 x 144 inner pixels, over 18792, to be blue.
    std::vector<uint32_t> pixels =
        Preview("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                "<xsl:output method='html'/><xsl:template match='/'><html><body style='margin:0;background:#3366CC'>"
                "</body></html></xsl:template></xsl:stylesheet>");
    // The square is 148 pixels high: columns 26 to 173, rows 1 to 147.
    EXPECT_GT(Count(pixels, kBlue, 27, 2, 172, 146), 145 * 144 * 9 / 10);
    // The side checks cover columns 0 to 24 and 175 to 199. Columns 25 and 174, beside the
    // square's edges at 26 and 173, are left unchecked.
    EXPECT_EQ(Count(pixels, kBlue, 0, 0, 25, 150), 0) << "left of the square stays white";
    EXPECT_EQ(Count(pixels, kBlue, 175, 0, 200, 150), 0) << "right of the square stays white";
    // The whole top row was black before drawing and must now be white.
    EXPECT_EQ(Count(pixels, 0xFFFFFFFFu, 0, 0, 200, 1), 200) << "the frame is white";
}

TEST_F(XslPreviewEngine, FailingTemplateShowsItsTextInTheMiddle)
{
    // xsl:message with terminate='yes' stops the transform, so no page can be drawn.
    std::vector<uint32_t> pixels =
        Preview("<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                "<xsl:template match='/'><xsl:message terminate='yes'>no</xsl:message></xsl:template>"
                "</xsl:stylesheet>");
    // Fewer than 30000 white pixels means the preview drew something other than white.
    const int white = Count(pixels, 0xFFFFFFFFu, 0, 0, 200, 150);
    EXPECT_LT(white, 200 * 150) << "the text is drawn";
    // With rows 0 to 54 and 95 to 149 all white, the text must lie within rows 55 to 94, a 40-row
    // band around the middle row 75.
    EXPECT_EQ(Count(pixels, 0xFFFFFFFFu, 0, 0, 200, 55), 200 * 55) << "nothing above the middle band";
    EXPECT_EQ(Count(pixels, 0xFFFFFFFFu, 0, 95, 200, 150), 200 * 55) << "nothing below the middle band";
}
