// The address library: the model form (with idempotence on every row), cracking, root
// addresses, the wire form, file addresses and hostile input.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Url.h"

using namespace std::string_literals;

namespace {

// Relative paths replace the last segment "page.html" of this base, which gives kDir.
const std::string kBase = "http://www.qtest.localhost:8080/dir/page.html";
const std::string kDir = "http://www.qtest.localhost:8080/dir/";
const std::optional<std::string> kNone;

// The model form decodes to itself, and the encoded form encodes to itself.
void ExpectIdempotent(const std::optional<std::string>& result, UrlMode mode, const std::string& label)
{
    if (!result)
        return;
    EXPECT_LE(result->size(), kMaxUrlLength) << label;
    EXPECT_EQ(CanonicalizeUrl(*result, mode), result) << "not idempotent: " << label;
}

struct FormCase {
    bool withBase;
    std::string text;
    std::optional<std::string> expected;
};

void CheckForm(const FormCase& c, UrlMode mode)
{
    std::optional<std::string> result = c.withBase ? CombineUrl(kBase, c.text, mode) : CanonicalizeUrl(c.text, mode);
    // The label keeps at most 80 characters because some inputs run to hundreds of thousands.
    std::string label = (c.withBase ? "base + " : "") + c.text.substr(0, 80);
    EXPECT_EQ(result, c.expected) << label;
    ExpectIdempotent(result, mode, label);
    // In Decode mode the result is also encoded, and that encoded form must itself be stable in
    // Encode mode.
    if (mode == UrlMode::Decode)
        ExpectIdempotent(result ? CanonicalizeUrl(*result, UrlMode::Encode) : kNone, UrlMode::Encode, label);
}

} // namespace

TEST(UrlTest, ModelForm)
{
    const std::string up = "http://www.qtest.localhost:8080/up.html";
    // Spaces at the ends are trimmed, tab, CR and LF vanish anywhere, and other control bytes are
    // trimmed at the ends and escaped inside. Dot segments are removed, and "../" above the root
    // stops there; %2E%2E counts as dots and a backslash as a slash. Escapes of safe characters or
    // of valid UTF-8 are decoded. %2F, %5C, CR, LF, a lone %E9, a trailing space and query
    // delimiters keep their escape, uppercased, and a fragment stays as written.
    const FormCase cases[] = {
        {true, "page2.html", kDir + "page2.html"},
        {true, "  page2.html  ", kDir + "page2.html"},
        {true, "page\t2.html", kDir + "page2.html"},
        {true, "\r\npage2.html\x01", kDir + "page2.html"},
        {true,
         "a\x01"
         "b?c\x7F\x1F#d\x02"
         "e",
         kDir + "a%01b?c%7F%1F#d%02e"},
        {true, "../up.html", up},
        {true, "../../../up.html", up},
        {true, "%2E%2E/up.html", up},
        {true, "..\\up.html", up},
        {true, "./a/./b/../c/.", kDir + "a/c/"},
        {true, "sub\\x.html", kDir + "sub/x.html"},
        {true, "//other.localhost/x.html", "http://other.localhost/x.html"},
        {true, "/root.html", "http://www.qtest.localhost:8080/root.html"},
        {true, "?q=1", kBase + "?q=1"},
        {true, "#top", kBase + "#top"},
        {true, "", kBase},
        {true, "http:page2.html", kDir + "page2.html"},
        {true, "https:page2.html", kNone},
        {true, "a%20b.html", kDir + "a b.html"},
        {true, "a%2fb.html", kDir + "a%2Fb.html"},
        {true, "a%5cb.html", kDir + "a%5Cb.html"},
        {true, "s?q=a%26b&r=%3d&p=1%2B1", kDir + "s?q=a%26b&r=%3D&p=1%2B1"},
        {true, "%7Euser/caf%C3%A9.html", kDir + "~user/caf\xC3\xA9.html"},
        {true, "caf%E9.html", kDir + "caf%E9.html"},
        {true, "x%0D%0Ay", kDir + "x%0D%0Ay"},
        {true, "caf\xC3%A9", kDir + "caf\xC3\xA9"},
        {true, "caf\xE9", kDir + "caf%E9"},
        {true, "a%20", kDir + "a%20"},
        {true, "?q=%20", kDir + "page.html?q=%20"},
        {true, "%%34%31", kDir + "%%341"},
        {true, "%4%31", kDir + "%4%31"},
        {true, "x#a%41 b", kDir + "x#a%41 b"},
        {true, "mailto:X@Y.test", "mailto:X@Y.test"},
        {true, "JavaScript:void(0)", "javascript:void(0)"},
        {true, "news:comp.x", "news:comp.x"},
        {true, "mailto:a\xFF", "mailto:a%FF"},
        {false, "HTTP://WWW.QTEST.localhost:80/A.html", "http://www.qtest.localhost/A.html"},
        {false, "https://h:443", "https://h/"},
        {false, "http://h", "http://h/"},
        {false, "http://[::1]:8080/x", "http://[::1]:8080/x"},
        {false, "http://[::FFFF:1.2.3.4]/", "http://[::ffff:1.2.3.4]/"},
        {false, "ftp://f:21", "ftp://f/"},
        {false, "gopher://g:70", "gopher://g"},
        {false, "file:///tmp/a b", "file:///tmp/a b"},
        {false, "file:/tmp/x", "file:///tmp/x"},
        {false, "http://U:P@H:/", "http://U:P@h/"},
        {false, "http://u%3Ax:p%3Aw@h/", "http://u%3Ax:p:w@h/"},
        {false, "http://%62%C3%BCcher.localhost/",
         "http://b\xC3\xBC"
         "cher.localhost/"},
        {false, "http://h/a/b/../../../..", "http://h/"},
        {false, "www.example.com", kNone},
        {false, "//h/x", kNone},
        {false, "http://h:99999/", kNone},
        {false, "http://h:0/", kNone},
        {false, "http://" + std::string(2100, 'a'), kNone},
        {false, "http://h/" + std::string(2074, 'a'), "http://h/" + std::string(2074, 'a')},
        {false, "http://h/" + std::string(2075, 'a'), kNone},
        {false, "http://h/a\0b"s, kNone},
    };
    for (const FormCase& c : cases)
        CheckForm(c, UrlMode::Decode);
}

TEST(UrlTest, EncodeModeEscapesUnsafeBytesOfPathQueryAndFragment)
{
    // Space, quote, angle brackets, the other unsafe ASCII and non-ASCII bytes of path, query and
    // fragment are escaped. A '%' that starts no valid escape becomes %25, escapes of safe
    // characters are decoded, and control bytes at the end are trimmed. A non-ASCII host stays
    // raw.
    const FormCase cases[] = {
        {true, "a b\"<>^{|}`.html?q=\xC3\xA9#f g", kDir + "a%20b%22%3C%3E%5E%7B%7C%7D%60.html?q=%C3%A9#f%20g"},
        {true, "50%?x=%zz", kDir + "50%25?x=%25zz"},
        {true, "%%34%31", kDir + "%2541"},
        {true, "caf%C3%A9%2F", kDir + "caf%C3%A9%2F"},
        {true, "x\x01y\x7F", kDir + "x%01y"},
        {true, "mailto:a b", "mailto:a%20b"},
        {false,
         "http://b\xC3\xBC"
         "cher.localhost/\xC3\xBC",
         "http://b\xC3\xBC"
         "cher.localhost/%C3%BC"},
    };
    for (const FormCase& c : cases)
        CheckForm(c, UrlMode::Encode);
}

TEST(UrlTest, BadAddressesGiveNoValueOrABoundedCanonicalAddress)
{
    std::string dots;
    for (int i = 0; i < 5000; ++i)
        dots += "../";
    std::string escapes;
    for (int i = 0; i < 100000; ++i)
        escapes += "%41";
    // Invalid UTF-8, including an encoded surrogate, is escaped rather than refused, and a stray
    // '%' is kept. A host that is empty, holds a raw or escaped space, a 0xFF byte or %00, has a
    // bad bracket or port, or reaches 256 characters gives nothing. An empty user before '@' is
    // dropped.
    const FormCase cases[] = {
        {false, "http://h/" + std::string(100000, 'x'), kNone},
        {false, "http://h/" + escapes, kNone},
        {false, "http://h/" + dots + "x", "http://h/x"},
        {true, dots + "x", "http://www.qtest.localhost:8080/x"},
        {false, "http://h/\xFF\xC3(", "http://h/%FF%C3("},
        {false, "http://h/\xED\xA0\x80", "http://h/%ED%A0%80"},
        {false, "http://h/50%", "http://h/50%"},
        {false, "http://h/%zz", "http://h/%zz"},
        {false, "http://h/%", "http://h/%"},
        {false, "http://", kNone},
        {false, "http:///x", kNone},
        {false, "http:", kNone},
        {false, "http://a b/", kNone},
        {false, "http://a%20b/", kNone},
        {false, "http://h\xFF/", kNone},
        {false, "http://h%00/", kNone},
        {false, "http://a@b@c/", "http://a@b@c/"},
        {false, "http://@h/", "http://h/"},
        {false, "http://[::1/", kNone},
        {false, "http://[::1]x/", kNone},
        {false, "http://[zz]/", kNone},
        {false, "http://h:8x/", kNone},
        {false, "http://" + std::string(256, 'h') + "/", kNone},
        {false, "\0http://h/"s, kNone},
    };
    for (const FormCase& c : cases)
        CheckForm(c, UrlMode::Decode);
}

TEST(UrlTest, CombineNeedsAnAbsoluteHierarchicalBase)
{
    // The base must be absolute and hierarchical, so a mailto base, a path without a scheme or an
    // empty base gives nothing. An empty relative part keeps the base but drops its fragment.
    EXPECT_EQ(CombineUrl("mailto:a@b", "x.html", UrlMode::Decode), kNone);
    EXPECT_EQ(CombineUrl("/dir/page.html", "x.html", UrlMode::Decode), kNone);
    EXPECT_EQ(CombineUrl("", "http://h/", UrlMode::Decode), kNone);
    EXPECT_EQ(CombineUrl("http://h", "x.html", UrlMode::Decode), "http://h/x.html");
    EXPECT_EQ(CombineUrl("http://h/a?q#f", "", UrlMode::Decode), "http://h/a?q");
    EXPECT_EQ(CombineUrl("file:///tmp/d/", "x y.html", UrlMode::Decode), "file:///tmp/d/x y.html");
}

TEST(UrlTest, Crack)
{
    struct Case {
        std::string url;
        UrlScheme scheme;
        std::string schemeText, user, password, host;
        uint16_t port;
        bool portExplicit;
        std::string path, query;
    };
    // Path includes the query, while query runs from '?' on; a fragment is cut off. A missing port
    // takes the scheme default with portExplicit false. For schemes without a host, everything
    // after ':' is the path, and its query starts at the first '?', even inside quotes.
    const Case cases[] = {
        {"http://u:p@h:81/p?q", UrlScheme::Http, "http", "u", "p", "h", 81, true, "/p?q", "?q"},
        {"https://h", UrlScheme::Https, "https", "", "", "h", 443, false, "/", ""},
        {"ftp://f/a", UrlScheme::Ftp, "ftp", "", "", "f", 21, false, "/a", ""},
        {"gopher://g:70", UrlScheme::Gopher, "gopher", "", "", "g", 70, true, "", ""},
        {"HTTP://[::1]:8080/x#f", UrlScheme::Http, "http", "", "", "::1", 8080, true, "/x", ""},
        {"file:///a%20b", UrlScheme::File, "file", "", "", "", 0, false, "/a%20b", ""},
        {"mailto:a@b", UrlScheme::Mailto, "mailto", "", "", "", 0, false, "a@b", ""},
        {"news:comp.x", UrlScheme::News, "news", "", "", "", 0, false, "comp.x", ""},
        {"javascript:f('#a?b')", UrlScheme::Javascript, "javascript", "", "", "", 0, false, "f('#a?b')", "?b')"},
        {"vbscript:x", UrlScheme::Vbscript, "vbscript", "", "", "", 0, false, "x", ""},
        {"res://x.dll/1", UrlScheme::Res, "res", "", "", "", 0, false, "//x.dll/1", ""},
        {"socks:x", UrlScheme::Socks, "socks", "", "", "", 0, false, "x", ""},
        {"x-my+app:y", UrlScheme::Unknown, "x-my+app", "", "", "", 0, false, "y", ""},
    };
    for (const Case& c : cases) {
        std::optional<UrlParts> parts = CrackUrl(c.url, false);
        ASSERT_TRUE(parts) << c.url;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->schemeText, c.schemeText) << c.url;
        EXPECT_EQ(parts->user, c.user) << c.url;
        EXPECT_EQ(parts->password, c.password) << c.url;
        EXPECT_EQ(parts->host, c.host) << c.url;
        EXPECT_EQ(parts->port, c.port) << c.url;
        EXPECT_EQ(parts->portExplicit, c.portExplicit) << c.url;
        EXPECT_EQ(parts->path, c.path) << c.url;
        EXPECT_EQ(parts->query, c.query) << c.url;
    }

    // With decoding, escapes before '?' are decoded, %2F into a real slash, while the part from
    // '?' keeps "%20".
    std::optional<UrlParts> decoded = CrackUrl("file:///a%20b%2Fc?x%20", true);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->path, "/a b/c?x%20");

    const std::string refused[] = {
        "www.example.com",
        "/x",
        "http://h:0/",
        "http://h:65536/",
        "http://h:-1/",
        "http://",
        "http:///x",
        "https:x",
        "http://a b/",
        "http://a%41/",
        "http://[::1/",
        "http://h/\0"s,
        "http://h/" + std::string(2075, 'a'),
    };
    for (const std::string& url : refused)
        EXPECT_FALSE(CrackUrl(url, false)) << url;
    EXPECT_TRUE(CrackUrl("http://h/" + std::string(2074, 'a'), false));
    // An escaped NUL is accepted as written but refused once decoding would put a real NUL in the
    // path.
    EXPECT_TRUE(CrackUrl("http://h/a%00b", false));
    EXPECT_FALSE(CrackUrl("http://h/a%00b", true));
}

TEST(UrlTest, RootUrl)
{
    // The root keeps scheme, host and any non-default port, without user, path or trailing slash;
    // an address without a host gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"http://www.qtest.localhost:8080/d/x", "http://www.qtest.localhost:8080"},
        {"https://h:443/x", "https://h"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"http://u:p@h/x?y", "http://h"},
        {"ftp://f:2121", "ftp://f:2121"},
        {"mailto:a@b", ""},
        {"not an address", ""},
    };
    for (const auto& [url, root] : cases)
        EXPECT_EQ(RootUrl(url), root) << url;
}

TEST(UrlTest, EncodeForWire)
{
    // The wire form drops the fragment and puts a non-ASCII host, in either case, into the same
    // xn-- form. It escapes non-ASCII bytes, unsafe ASCII, a backslash and a '%' without two hex
    // digits, and every '@' in the user part except the last. Unlike the model form it keeps ":80"
    // and adds "/" to a bare host. A label with hyphens at both ends gives nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://h:8080/a b.html?q=\xC3\xA9#frag", "http://h:8080/a%20b.html?q=%C3%A9"},
        {"http://b\xC3\xBC"
         "cher.localhost/",
         "http://xn--bcher-kva.localhost/"},
        {"http://h/50%", "http://h/50%25"},
        {"http://h/a\"<>^{}|`", "http://h/a%22%3C%3E%5E%7B%7D%7C%60"},
        {"http://h/a%2Fb%zz\x7F\x01\\", "http://h/a%2Fb%25zz%7F%01%5C"},
        {"http://u s:p\xC3\xA9@h:80/", "http://u%20s:p%C3%A9@h:80/"},
        {"http://a@b:c@d@h/", "http://a%40b:c%40d@h/"},
        {"http://B\xC3\x9C"
         "CHER.localhost/",
         "http://xn--bcher-kva.localhost/"},
        {"https://[::1]:8443", "https://[::1]:8443/"},
        {"http://h/\xFF", "http://h/%FF"},
        {"http://-\xE2\x98\x83-.localhost/", kNone},
        {"http:///x", kNone},
    };
    for (const auto& [url, wire] : cases) {
        EXPECT_EQ(EncodeForWire(url), wire) << url;
        if (std::optional<std::string> result = EncodeForWire(url)) {
            // Every byte of a wire address must be printable ASCII other than space.
            for (char c : *result)
                EXPECT_TRUE(c > 0x20 && c < 0x7F) << url;
        }
    }
}

TEST(UrlTest, FileAddresses)
{
    const std::string paths[] = {
        "/tmp/a b#c?d%e/caf\xC3\xA9",
        "/tmp/back\\slash/tab\there",
        "/tmp/%41%2F/not-utf8-\xE9",
        "/",
    };
    for (const std::string& path : paths) {
        std::string url = CreateFileUrl(path);
        EXPECT_EQ(FileUrlToPath(url), path) << url;
        EXPECT_EQ(CanonicalizeUrl(url, UrlMode::Decode), url) << url;
        EXPECT_EQ(url.find_first_of(" \xC3", 7) == std::string::npos, path.find_first_of(" \xC3") == std::string::npos)
            << "spaces and UTF-8 stay raw: " << url;
    }
    EXPECT_EQ(CreateFileUrl("/tmp/a b#c?d%e"), "file:///tmp/a b%23c%3Fd%25e");

    const std::pair<std::string, std::optional<std::string>> urls[] = {
        {"file:///p", "/p"},      {"file://localhost/p%20q", "/p q"}, {"file://LOCALHOST/p?x", "/p"}, {"file://", "/"},
        {"file:///a%00b", kNone}, {"file://server/p", kNone},         {"http://localhost/p", kNone},
    };
    for (const auto& [url, path] : urls)
        EXPECT_EQ(FileUrlToPath(url), path) << url;
}

TEST(UrlTest, QueryText)
{
    // Query text keeps unreserved characters, sub-delimiters, ':', '@', '/' and '?'. Space, '#',
    // '%', control bytes, NUL, non-ASCII bytes and the other unsafe ASCII are escaped.
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/p?a=1&b=c;d:e@f/g?h", "http://h/p?a=1&b=c;d:e@f/g?h"},
        {"-._~!$&'()*+,=", "-._~!$&'()*+,="},
        {"a b#c%d", "a%20b%23c%25d"},
        {"caf\xC3\xA9\x01\x7F\"<>\\^`{|}", "caf%C3%A9%01%7F%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {std::string("x\0y", 3), "x%00y"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(EncodeUrlQueryText(text), encoded) << text;
}
