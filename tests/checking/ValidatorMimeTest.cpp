// CValidator's MIME questions: the kind table as the checkers and the maps see it.
#include <gtest/gtest.h>

#include "checking/Validator.h"

namespace {

// Across the rows, every type with a kind other than "unknown" is checkable and every "unknown"
// one is not, while the text answer is judged on its own, so "text/xml" is text but not checkable.
// Matching is case-sensitive ("TEXT/HTML" gets nothing), and a leading blank loses the kind but
// keeps the text answer.
TEST(ValidatorMimeTest, KindTable)
{
    // One MIME type with the kind string and the two yes/no answers the three queries must give
    // for it.
    struct Row {
        const char* type;
        const char* kind;
        bool checkable;
        bool text;
    } rows[] = {
        {"text/html", "html", true, true},
        {"text/xhtml", "html", true, true},
        {"application/xhtml+xml", "html", true, true},
        {"text/css", "css", true, true},
        {"text/javascript1.5", "jscript", true, true},
        {"application/javascript", "jscript", true, true},
        {"text/ecmascript", "jscript", true, true},
        {"application/x-javascript", "jscript", true, true},
        {"application/x-shockwave-flash", "swf", true, false},
        {"application/vnd.ms-excel", "ifilter", true, false},
        {"text/*", "ifilter", true, true},
        {"image/gif", "img", true, false},
        {"image/", "img", true, false},
        {"application/pdf", "ifilter", true, false},
        {"text/plain", "ifilter", true, true},
        {"audio/wav", "media", true, false},
        {"video/mp4", "media", true, false},
        {"application/zip", "unknown", false, false},
        {"text/xml", "unknown", false, true},
        {"", "unknown", false, false},
        {"application/octet-stream", "unknown", false, false},
        {"application/text/weird", "unknown", false, true},
        {"TEXT/HTML", "unknown", false, false},
        {" text/html", "unknown", false, true},
    };
    for (const Row& row : rows) {
        // Names the type in any failure below, so a failing row can be told apart from the others.
        SCOPED_TRACE(row.type);
        EXPECT_EQ(CValidator::GetKindFromMimeType(row.type), row.kind);
        EXPECT_EQ(CValidator::IsCheckableMimeType(row.type), row.checkable);
        EXPECT_EQ(CValidator::IsTextMimeType(row.type), row.text);
    }
}

} // namespace
