// The picture, media and document checkers as the page check runs them (the suite's start-up
// registers them): a real root checks a fetched page of the site model's doubles, and the part
// of "doc" the checker made (its own attributes and elements, not the page properties) is
// compared as the canonical dump.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "ValidatorTestSupport.h"
#include "checking/IFilterValidator.h"
#include "checking/images/PictureFixtures.h"
#include "engines/documents/DocumentFixtures.h"
#include "engines/media/MediaFixtures.h"
#include "support/TempDir.h"

using namespace checking_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets its own checked start page; every resource it serves is a fresh page found from
// that start page, and the last root is kept in m_root so the model can still be read after
// Checked returns.
class FileCheckerTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        // If no start page comes back, the fatal failure in SetUp stops gtest from running the
        // test body, so the tests never run with a null m_start.
        m_start = CheckedStart("http://h.test/");
        ASSERT_NE(m_start, nullptr);
    }

    // A fetched resource of the start page served with this Content-Type and body.
    CPage* Served(std::string_view contentType, std::string_view body)
    {
        // The counter gives each served resource its own name ("file1", "file2", ...), so a loop
        // of cases never reuses a page.
        CPage* page = Found(m_start, "file" + std::to_string(++m_files));
        // ASSERT_* macros only work in functions returning void, so a missing page is reported
        // with EXPECT here.
        EXPECT_NE(page, nullptr);
        // Status and Content-Type make the page look like a successful fetch of that type;
        // WriteDownload then stores the body as its downloaded copy.
        page->GetHeaders().status = HttpOk;
        page->GetHeaders().SetContentType(contentType);
        WriteDownload(*page, body);
        return page;
    }
    CPage* Served(std::string_view contentType, const Bytes& body)
    {
        // Byte vectors are viewed as characters and handled by the string_view overload.
        return Served(contentType, std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    }

    // "doc" with its attributes that are no page properties, then every node the checker made
    // under it as DumpModel writes them, one level in.
    std::string Checked(CPage& page)
    {
        // A new root for every call keeps facts from an earlier case out of the model; holding it
        // in m_root lets Kind() and Select read the result afterwards.
        m_root = std::make_unique<CValidator>();
        m_root->ParsePage(page);
        XmlNode doc = m_root->GetModel().DocumentElement();
        std::string out = "doc";
        // Attributes starting with "wsx-" are left out, so only what the checker wrote remains,
        // e.g. doc expected-type="GIF" actual-type="GIF" width="3" ...
        for (const auto& [name, value] : Attributes(doc))
            if (!name.starts_with("wsx-"))
                out += ' ' + name + "=\"" + value + '"';
        out += '\n';
        // Elements named "wsx-..." are skipped; every other child is dumped and each of its lines
        // is indented by two more spaces.
        for (XmlNode child = FirstChild(doc); child; child = NextSibling(child)) {
            if (Type(child) == XmlNodeType::Element && Name(child).starts_with("wsx-"))
                continue;
            std::string dump = DumpModel(child);
            // This relies on every line of DumpModel ending in '\n': at moves just past each
            // newline and stops at the end of the text, so "a\n  b\n" becomes "  a\n    b\n".
            for (size_t at = 0; at < dump.size(); at = dump.find('\n', at) + 1)
                out += "  " + dump.substr(at, dump.find('\n', at) + 1 - at);
        }
        return out;
    }
    // Reads wsx-type, which names the checker that ran ("img", "media" or "ifilter" in these
    // tests); Checked must have run first, since m_root is empty before that.
    std::string Kind() const { return Attr(m_root->GetModel().DocumentElement(), "wsx-type"); }

    CPage* m_start = nullptr;
    int m_files = 0;
    std::unique_ptr<CValidator> m_root;
};

// The picture facts line of "doc".
std::string Facts(const char* expected, const char* actual, std::vector<int> numbers)
{
    // The names are filled in this order by the numbers; a shorter list writes only the leading
    // names.
    static const char* const kNames[] = {"width",      "height",   "bit-depth", "transparent",   "animated",
                                         "loop-count", "duration", "corrupt",   "total-duration"};
    // For example, ("GIF", "GIF", {3, 2}) gives doc expected-type="GIF" actual-type="GIF"
    // width="3" height="2" and a newline.
    std::string out = std::string("doc expected-type=\"") + expected + "\" actual-type=\"" + actual + '"';
    for (size_t i = 0; i < numbers.size(); ++i)
        out += std::string(" ") + kNames[i] + "=\"" + std::to_string(numbers[i]) + '"';
    return out + '\n';
}

// The media checker's line: width, height and loop-count are zero, and the duration is written
// twice, as duration and total-duration.
std::string MediaFacts(int duration)
{
    return "doc width=\"0\" height=\"0\" loop-count=\"0\" duration=\"" + std::to_string(duration) +
           "\" corrupt=\"0\" total-duration=\"" + std::to_string(duration) + "\"\n";
}

// Draws a solid image in Qt's 32-bit RGB format and saves it as BMP into memory; the picture case
// still expects a bit depth of 24 for it.
Bytes Bmp(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(0x10, 0x20, 0x30));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return Bytes(data.begin(), data.end());
}

// The dump when the checker adds no attribute and no child to doc.
constexpr char kNothing[] = "doc\n";

} // namespace

TEST_F(FileCheckerTest, PicturesWriteTheirFactsOnDoc)
{
    using namespace picture_fixtures;
    PngSpec png;
    png.width = 4;
    png.height = 5;
    // Cutting the JPEG to 20 bytes makes the expected facts show an empty actual type, zero size
    // and corrupt="1".
    Bytes cutJpeg = JpegBytes(16, 16, 3);
    cutJpeg.resize(20);
    // In the animated case, total-duration 900 is loop-count 3 times duration 300; content types
    // outside GIF and JPEG (BMP, SVG) give an empty expected type.
    const struct {
        const char* name;
        const char* contentType;
        Bytes body;
        std::string expected;
    } cases[] = {
        {"a still GIF", "image/gif", GifBytes(StillGif(3, 2)), Facts("GIF", "GIF", {3, 2, 8, 0, 0, 0, 0, 0, 0})},
        {"three loops, transparent", "image/gif", GifBytes(AnimatedGif(3, true)),
         Facts("GIF", "GIF", {4, 3, 8, 1, 1, 3, 300, 0, 900})},
        {"a PNG served as GIF", "image/gif", PngBytes(png), Facts("GIF", "PNG", {4, 5, 32, 0, 0, 0, 0, 0, 0})},
        {"a JPEG cut to 20 bytes", "image/jpeg", cutJpeg, Facts("JPEG", "", {0, 0, 0, 0, 0, 0, 0, 1, 0})},
        {"a BMP through the picture loader", "image/bmp", Bmp(7, 2), Facts("", "", {7, 2, 24, 0, 0, 0, 0, 0, 0})},
        {"SVG", "image/svg+xml", Bytes{'<', 's', 'v', 'g', '/', '>'}, Facts("", "", {0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        // Every case is served as a new page and checked by a new root; the case name labels any
        // failure.
        EXPECT_EQ(Checked(*Served(c.contentType, c.body)), c.expected) << c.name;
        EXPECT_EQ(Kind(), "img") << c.name;
    }
}

TEST_F(FileCheckerTest, MediaWriteTheirLengthOnDoc)
{
    using namespace media_fixtures;
    // The durations fit the last WavBytes argument being a frame count at the given rate:
    // 8000/8000 s gives 1000 ms, 40000/16000 s gives 2500 ms; text and MIDI still count as media
    // but get duration 0.
    const struct {
        const char* name;
        const char* contentType;
        std::string body;
        int duration;
    } cases[] = {
        {"1 s of WAV", "audio/wav", WavBytes(8000, 8, 1, 8000), 1000},
        {"2.5 s of WAV", "audio/x-wav", WavBytes(16000, 16, 2, 40000), 2500},
        {"text served as MP4", "video/mp4", std::string(4096, 't'), 0},
        {"MIDI", "audio/midi", MidiBytes(), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Checked(*Served(c.contentType, c.body)), MediaFacts(c.duration)) << c.name;
        EXPECT_EQ(Kind(), "media") << c.name;
    }
}

TEST_F(FileCheckerTest, AWordDocumentGivesBodyTitleMetaAndDivs)
{
    using namespace document_fixtures;
    CPage* page = Served("application/msword", WriteCompoundFile(ReportDocument(false)));
    const std::string dump = Checked(*page);
    // The golden file holds the whole expected dump; the checker also sets the page title from the
    // document.
    EXPECT_EQ(dump, ReadGolden(QV_TEST_DATA_DIR "/checking/WordDocument.golden", dump));
    EXPECT_EQ(Kind(), "ifilter");
    EXPECT_EQ(page->GetTitle().view(), "Annual report");

    // The same model from 8-bit pieces, and from the file served as text (picked by content).
    EXPECT_EQ(Checked(*Served("application/msword", WriteCompoundFile(ReportDocument(true)))), dump);
    // Served as text/plain, the compound file still gives the same model, so the bytes choose the
    // filter, not the header.
    EXPECT_EQ(Checked(*Served("text/plain", WriteCompoundFile(ReportDocument(false)))), dump);

    // Encrypted: the properties only.
    std::vector<CfbStream> encrypted = WordStreams({u"Secret text.\r", false, 7, true});
    encrypted.push_back({"\005SummaryInformation", SummaryStream({WideProperty(5, u"k")})});
    EXPECT_EQ(Checked(*Served("application/msword", WriteCompoundFile(encrypted))),
              "doc\n"
              "  body wsx-line=\"1\" wsx-col=\"1\" wsx-text-type=\"1\"\n"
              "    meta wsx-line=\"1\" wsx-col=\"1\" name=\"keywords\" value=\"k\" wsx-text-type=\"2\"\n");
}

TEST_F(FileCheckerTest, PlainTextIsCutIntoDivs)
{
    std::string words;
    while (words.size() < 3000)
        words += "word" + std::to_string(words.size() % 97) + ' ';
    // Exactly 3000 characters, cut without regard to word ends.
    words.resize(3000);
    CPage* page = Served("text/plain", words);
    Checked(*page);
    const std::vector<XmlNode> divs = Select(*m_root, "/doc/body/div");
    // 3000 characters in divs of at most 1024 need at least three, since two hold only 2048.
    ASSERT_EQ(divs.size(), 3u);
    std::string joined;
    for (XmlNode div : divs) {
        const std::string text = GetNodeText(".", div);
        EXPECT_LE(text.size(), 1024u);
        // Every div except the last ends in a blank, and the joined texts equal the input, so no
        // character is lost or added.
        if (div != divs.back()) {
            EXPECT_EQ(text.back(), ' ') << "cut after a blank";
        }
        joined += text;
    }
    EXPECT_EQ(joined, words);

    // CRLF becomes LF and a blank line starts a new div; bytes without a charset that are not
    // UTF-8 are read as Latin-1 and re-encoded as UTF-8; a byte order mark selects UTF-16LE.
    const struct {
        const char* name;
        const char* contentType;
        std::string body;
        std::vector<std::string> divs;
    } cases[] = {
        {"two paragraphs", "text/plain", "One.\r\nStill one.\r\n\r\nTwo.", {"One.\nStill one.", "Two."}},
        {"Latin-1 without a charset", "text/plain", "caf\xE9", {"caf\xC3\xA9"}},
        {"koi8-r",
         "text/plain; charset=koi8-r",
         "\xF0\xD2\xC9\xD7\xC5\xD4",
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}},
        {"UTF-16LE with BOM", "text/plain", std::string("\xFF\xFEO\0k\0", 6), {"Ok"}},
    };
    for (const auto& c : cases) {
        Checked(*Served(c.contentType, c.body));
        std::vector<std::string> texts;
        for (XmlNode div : Select(*m_root, "/doc/body/div"))
            texts.push_back(GetNodeText(".", div));
        EXPECT_EQ(texts, c.divs) << c.name;
    }
}

TEST_F(FileCheckerTest, DocumentsWithoutAFilterAddNothing)
{
    using namespace document_fixtures;
    const Bytes word = WriteCompoundFile(ReportDocument(false));
    const struct {
        const char* name;
        const char* contentType;
        Bytes body;
    } cases[] = {
        {"a Word file served as PDF", "application/pdf", word},
        {"a ZIP under a Word type", "application/msword", Bytes{'P', 'K', 3, 4, 0, 0}},
        {"RTF under a Word type", "application/msword", Bytes{'{', '\\', 'r', 't', 'f', '1', '}'}},
        {"a compound file without a root", "application/vnd.ms-excel", Bytes(word.begin(), word.begin() + 512)},
    };
    for (const auto& c : cases) {
        CPage* page = Served(c.contentType, c.body);
        // With no filter for the content, doc stays bare, the kind is still "ifilter" and no title
        // is set.
        EXPECT_EQ(Checked(*page), kNothing) << c.name;
        EXPECT_EQ(Kind(), "ifilter") << c.name;
        EXPECT_TRUE(page->GetTitle().empty()) << c.name;
    }

    // A local copy whose name holds ".PDF" (it is named after the address) is left alone too.
    TempDir dir;
    const std::string path = dir.Write("x.PDF", std::string(word.begin(), word.end()));
    CValidator root;
    root.NewModel();
    // No page check runs here, so doc is opened by hand; its position shows up in the dump as
    // wsx-line and wsx-col.
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    // ParseMimeType is given the path directly, with a text type that would otherwise be read.
    CIFilterValidator(root).ParseMimeType(path, "text/plain");
    EXPECT_EQ(DumpModel(root.GetModel().DocumentElement()), "doc wsx-line=\"1\" wsx-col=\"1\"\n");
}

TEST_F(FileCheckerTest, BuffersAreIgnored)
{
    for (const char* mimeType : {"image/gif", "audio/wav", "text/plain"}) {
        CValidator root;
        root.NewModel();
        root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
        const std::string text = "GIF89a text";
        // The bytes start with a GIF signature, yet CheckBuffer writes nothing for any of the
        // three types.
        root.CheckBuffer(text.data(), text.size(), mimeType);
        EXPECT_EQ(DumpModel(root.GetModel().DocumentElement()), "doc wsx-line=\"1\" wsx-col=\"1\"\n") << mimeType;
    }
}
