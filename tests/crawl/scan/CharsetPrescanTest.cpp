// The encoding a page declares at its start: the prescan of meta elements, and the order of a
// byte-order mark, the server's charset and a meta element.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "crawl/scan/CharsetPrescan.h"
#include "crawl/scan/ParseFile.h"

namespace scan_test {
namespace {

TEST(CharsetPrescanTest, MetaElementsAsBrowsersReadThemBeforeTheParse)
{
    struct Case {
        std::string head;
        std::string charset;
    };
    const std::string far = std::string(kCharsetPrescanBytes, ' ');
    const Case cases[] = {
        {"<!DOCTYPE html><meta charset=\"utf-8\">", "utf-8"},
        {"<META CHARSET=UTF-8>", "utf-8"},
        {"<meta charset='windows-1252'/>", "windows-1252"},
        {"<meta charset=  iso-8859-2 >", "iso-8859-2"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", "utf-8"},
        {"<meta content='text/html; charset=\"koi8-r\"' http-equiv='content-type'>", "koi8-r"},
        // Content without the pragma, or the pragma naming another header, declare nothing.
        {"<meta content=\"text/html; charset=utf-8\">", ""},
        {"<meta http-equiv=\"refresh\" content=\"5; charset=utf-8\">", ""},
        // The first of each attribute counts; charset goes before a content seen earlier.
        {"<meta charset=utf-8 charset=koi8-r>", "utf-8"},
        {"<meta http-equiv=content-type content=\"text/html;charset=koi8-r\" charset=utf-8>", "utf-8"},
        // Comments, other tags and their quoted values are passed over.
        {"<!-- <meta charset=koi8-r> --><meta charset=utf-8>", "utf-8"},
        {"<div title=\"<meta charset=koi8-r>\"><meta charset=utf-8>", "utf-8"},
        {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=utf-8>", "utf-8"},
        {"<metadata charset=koi8-r><meta charset=utf-8>", "utf-8"},
        // A UTF-16 label cannot be true of bytes the prescan reads.
        {"<meta charset=utf-16le>", "utf-8"},
        // Only the first 1,024 bytes.
        {far + "<meta charset=utf-8>", ""},
        {"<p>no declaration</p>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrescanMetaCharset(c.head), c.charset) << c.head;
}

class DeclaredCharsetTest : public ScanTest {};

TEST_F(DeclaredCharsetTest, AByteOrderMarkThenTheServerThenAMetaElement)
{
    struct Case {
        std::string serverCharset;
        std::string page;
        std::string charset;
    };
    const Case cases[] = {
        {"", "<meta charset=\"utf-8\"><title>t</title>", "utf-8"},
        {"iso-8859-1", "<meta charset=\"utf-8\"><title>t</title>", "iso-8859-1"},
        {"iso-8859-1", "\xEF\xBB\xBF<meta charset=\"koi8-r\"><title>t</title>", "utf-8"},
        {"", std::string("\xFF\xFE<\0t\0>\0", 8), "utf-16le"},
        // A meta element after the first 1,024 bytes gives the type, never the charset.
        {"", "<title>t</title>" + std::string(kCharsetPrescanBytes, ' ') +
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">",
         ""},
        {"", "<title>t</title>", ""},
    };
    for (const Case& c : cases) {
        CPage* page = Start(kStartUrl, ScopeMap);
        ASSERT_NE(page, nullptr);
        page->GetHeaders().SetContentType("text/html" + (c.serverCharset.empty() ? "" : "; charset=" + c.serverCharset));
        if (c.serverCharset.empty())
            page->GetHeaders().charset = PooledString();
        ParseHtmlFile(*page, WriteFile("page.htm", c.page));
        EXPECT_EQ(page->GetCharset().view(), c.charset) << c.page;
        EXPECT_EQ(page->GetMimeType().view(), "text/html") << c.page;
    }
}

} // namespace
} // namespace scan_test
