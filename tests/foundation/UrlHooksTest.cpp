// The address library behind the escapers' canonicaliser hook.
#include <gtest/gtest.h>

#include "foundation/Escape.h"
#include "foundation/UrlHooks.h"

TEST(UrlHooksTest, LocalFilesDecodeAndOtherAddressesEncode)
{
    RegisterUrlCanonicalizer();
    // Mode 1 lowercases the scheme and host, drops port 80, resolves "..", and escapes spaces,
    // quotes and '&' for HTML. Mode 2 percent-decodes a file address.
    EXPECT_EQ(CanonicalizeUrlForHtml("HTTP://H:80/a%20b/../c d?x=1&y=\"", 1), "http://h/c%20d?x=1&amp;y=%22");
    EXPECT_EQ(CanonicalizeUrlForHtml("file:///tmp/a%20b/caf%C3%A9", 2), "file:///tmp/a b/caf\xC3\xA9");
    SetUrlCanonicalizer(nullptr);
}
