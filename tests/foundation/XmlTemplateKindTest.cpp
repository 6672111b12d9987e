// Templates from a user's folder: how far their parse trusts them, and the detail a failed
// transform carries.
#include <gtest/gtest.h>

#include "foundation/Error.h"
#include "foundation/Utf8.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlNode.h"
#include "support/TempDir.h"

// For Template input an internal entity expands, while an external entity and an external DTD are
// not read, so SECRET never appears. Each entity a to h repeats the previous one ten times, so h
// would expand to 10^8 characters, and that load must be refused.
TEST(XmlTemplateKindTest, InternalEntitiesOnlyAndBounded)
{
    TempDir dir;
    const std::string secret = dir.Write("secret.txt", "SECRET");
    struct Case {
        std::string text;
        bool loads;
        std::string root; // the root's text when it loads (an external entity stays empty)
    } cases[] = {
        {"<!DOCTYPE r [<!ENTITY e 'value'>]><r>&e;</r>", true, "value"},
        {"<!DOCTYPE r [<!ENTITY e SYSTEM '" + secret + "'>]><r>[&e;]</r>", true, "[]"},
        {"<!DOCTYPE r SYSTEM '" + secret + "'><r>x</r>", true, "x"},
        {"<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
         "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'><!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'>"
         "<!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'><!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'>]><r>&h;</r>",
         false, ""},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        bool loaded = true;
        try {
            doc.LoadXML(c.text, XmlSourceKind::Template);
        } catch (CError* e) {
            // The layer throws CError pointers, so the catch frees each one with DeleteError.
            DeleteError(e);
            loaded = false;
        }
        EXPECT_EQ(loaded, c.loads) << c.text.substr(0, 80);
        if (loaded) {
            EXPECT_EQ(TextContent(doc.DocumentElement()), c.root);
            // A loaded document reports the kind it was loaded with.
            EXPECT_EQ(doc.GetSourceKind(), XmlSourceKind::Template);
        }
    }
}

TEST(XmlTemplateKindTest, TransformErrorCarriesACutDetail)
{
    std::string long_detail;
    // 700 two-byte sequences make a 1400-byte detail.
    for (int i = 0; i < 700; ++i)
        long_detail += "\xC3\xA9"; // two bytes each
    CXslTransformError error(0x80004005, "x", 1, long_detail);
    // The detail is cut to 1023 or 1024 bytes and must stay valid UTF-8, so the cut cannot split a
    // two-byte sequence.
    EXPECT_LE(error.GetDetail().size(), 1024u);
    EXPECT_GE(error.GetDetail().size(), 1023u);
    EXPECT_TRUE(IsValidUtf8(error.GetDetail()));
    // GetText includes the cut detail.
    EXPECT_NE(error.GetText().find(error.GetDetail()), std::string::npos);
    // The three-argument constructor leaves the detail empty.
    EXPECT_EQ(CXslTransformError(0x80004005, "x", 1).GetDetail(), "");
}
