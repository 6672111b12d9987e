// The scan of a prolog up to its document type declaration.
#include <gtest/gtest.h>

#include "platform/sgml/SgmlProlog.h"

namespace {

// Each case's text is assembled from three parts, so the expected start and end offsets follow
// from the parts' lengths rather than from hand-counted numbers.
TEST(SgmlPrologTest, FindsTheDeclarationAndWhatItHolds)
{
    // text = before + declaration + after; the scan ends just past the declaration.
    struct Case {
        std::string before;
        std::string declaration;
        std::string after;
        std::string name;
        bool externalId;
        bool internalSubset;
    };
    // The cases show that the keyword may be lower case, that the name keeps the case it was
    // written in, and that a quoted system identifier containing '>' does not end the declaration.
    // They also show that SYSTEM with no literal still counts as an external identifier.
    const Case cases[] = {
        {"", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", "\n<html>",
            "HTML", true, false},
        {"\xEF\xBB\xBF", "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "", "HTML", true, false},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c -->\n",
            "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Strict//EN' 'x.dtd'>", "\n", "html", true, false},
        {"", "<!doctype html>", "", "html", false, false},
        {"  \r\n", "<!DOCTYPE html SYSTEM>", "", "html", true, false},
        {"", "<!DOCTYPE html SYSTEM \"a>b.dtd\" >", "x", "html", true, false},
        // An internal subset: the scan stops at its "[".
        {"", "<!DOCTYPE html [", " <!ENTITY x \"y\"> ]>", "html", false, true},
        {"", "<!DOCTYPE html PUBLIC \"p\" [", "", "html", true, true},
    };
    for (const Case& c : cases) {
        std::string text = c.before + c.declaration + c.after;
        std::optional<SgmlDoctype> doctype = ScanSgmlDoctype(text);
        ASSERT_TRUE(doctype.has_value()) << text;
        EXPECT_EQ(doctype->name, c.name) << text;
        EXPECT_EQ(doctype->externalId, c.externalId) << text;
        EXPECT_EQ(doctype->internalSubset, c.internalSubset) << text;
        EXPECT_EQ(doctype->start, c.before.size()) << text;
        // With an internal subset the expected end is 0. Otherwise, for example, before "  \r\n"
        // (4 bytes) plus the 22-byte "<!DOCTYPE html SYSTEM>" gives start 4 and end 26.
        EXPECT_EQ(doctype->end, c.internalSubset ? 0 : c.before.size() + c.declaration.size()) << text;
    }
}

// Malformed declarations are refused here as well: no name, no blank after the keyword, PUBLIC
// with no literal, an unclosed quote, or no closing '>'. This differs from SYSTEM with no literal,
// which the first test accepts.
TEST(SgmlPrologTest, SaysNothingOfOtherOpenings)
{
    // No declaration, or what the two syntaxes could read differently.
    const char* texts[] = {
        "<html>",
        "",
        "<!-- a -- -- b --><!DOCTYPE html>",
        "<?php echo 'a>b' ?><!DOCTYPE html>",
        "<!DOCTYPE>",
        "<!DOCTYPEhtml>",
        "<!DOCTYPE html PUBLIC>",
        "<!DOCTYPE html PUBLIC \"unclosed>",
        "<!DOCTYPE html",
    };
    for (const char* text : texts)
        EXPECT_FALSE(ScanSgmlDoctype(text).has_value()) << text;
}

} // namespace
