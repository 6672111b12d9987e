// MIME types by extension. The kind table is tested through CValidator, which answers with it.
#include <gtest/gtest.h>

#include <sstream>

#include "crawl/fetch/MimeByExtension.h"

namespace {

// Checks MIME types looked up by address and the reader for system type files.
// GetMimeTypeFromExtension takes the text after the last dot of the whole address, ignores case,
// and falls back to text/html when nothing matches. ReadMimeTypesFile turns lines of "type ext
// ext…" into a map keyed by lower-case extension. Comments are skipped, and the first type given
// for an extension is kept.
TEST(MimeByExtensionTest, TableRowsWithoutCase)
{
    // Each row is an address and its expected type, mixing the case of the extensions.
    struct Row {
        const char* address;
        const char* type;
    } rows[] = {
        {"http://h/a.htm", "text/html"},
        {"http://h/a.HTML", "text/html"},
        {"http://h/a.xhtml", "application/xhtml+xml"},
        {"http://h/a.css", "text/css"},
        {"http://h/a.JS", "text/javascript"},
        {"http://h/a.swf", "application/x-shockwave-flash"},
        {"http://h/a.pdf", "application/pdf"},
        {"http://h/a.doc", "application/msword"},
        {"http://h/a.xls", "application/vnd.ms-excel"},
        {"http://h/a.pps", "application/vnd.ms-powerpoint"},
        {"http://h/a.txt", "text/plain"},
        {"http://h/a.xml", "text/xml"},
        {"http://h/a.Jpeg", "image/jpeg"},
        {"http://h/a.png", "image/png"},
        {"http://h/a.mp3", "audio/mpeg"},
        {"http://h/a.mov", "video/quicktime"},
        {"http://h/a.PHP", "text/html"},
        {"http://h/a.aspx", "text/html"},
    };
    // Server script extensions such as PHP and aspx map to text/html, like the page extensions do.
    for (const Row& row : rows)
        EXPECT_EQ(GetMimeTypeFromExtension(row.address), row.type) << row.address;
}

TEST(MimeByExtensionTest, KeyRunsFromTheLastDotOfTheWholeAddress)
{
    // The key for "run.php?x=1" is "php?x=1", which is not in the table, so the fallback answers
    // text/html.
    EXPECT_EQ(GetMimeTypeFromExtension("http://h/run.php?x=1"), "text/html");
    EXPECT_EQ(GetMimeTypeFromExtension("http://h/x.js"), "text/javascript");
    // The query makes the key "js?v=2", so the type falls back to text/html rather than
    // text/javascript.
    EXPECT_EQ(GetMimeTypeFromExtension("http://h/x.js?v=2"), "text/html");
    // A dot in a folder name does not count, because "pdf/page" is not a key.
    EXPECT_EQ(GetMimeTypeFromExtension("http://h/dir.pdf/page"), "text/html");
    EXPECT_EQ(GetMimeTypeFromExtension("nodot"), "text/html");
    EXPECT_EQ(GetMimeTypeFromExtension(""), "text/html");
}

TEST(MimeByExtensionTest, MimeTypesFileFillsTheGapsButNeverWins)
{
    // The lines cover a full-line comment, a trailing comment, an extension repeated in other
    // case, and a type with no extensions.
    std::istringstream file("# comment\n"
                            "application/vnd.adobe.flash.movie swf\n"
                            "application/x-7z-compressed 7z # trailing comment\n"
                            "application/first dup\n"
                            "application/second DUP\n"
                            "empty/type\n");
    // The result is a map from extension to type.
    auto types = ReadMimeTypesFile(file);
    EXPECT_EQ(types["7z"], "application/x-7z-compressed");
    // "DUP" is keyed as "dup", and the earlier type is kept.
    EXPECT_EQ(types["dup"], "application/first");
    // count is used so the lookup itself does not insert a key, as operator[] would, and "comment"
    // after '#' never becomes an extension.
    EXPECT_EQ(types.count("comment"), 0u);
    // Whatever the system's file says, the checkers' types come from our table.
    EXPECT_EQ(GetMimeTypeFromExtension("http://h/movie.swf"), "application/x-shockwave-flash");
}

} // namespace
