// The document filter: the compound-file reader and its damage, summary properties, Word, Excel
// and PowerPoint text, plain text, the choice of filter by content, and the piece cutter.
#include <gtest/gtest.h>

#include "DocumentFixtures.h"
#include "foundation/Utf8.h"
#include "engines/documents/ByteSource.h"
#include "engines/documents/CompoundFile.h"
#include "engines/documents/DocumentFilter.h"
#include "engines/documents/PropertySet.h"
#include "engines/documents/TextChunks.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace document_fixtures;

namespace {

// Chunks as "name=value" for properties and the text for paragraphs, joined by " | ".
std::string Describe(std::unique_ptr<DocumentFilter> filter)
{
    // A null filter renders as "(no filter)", so the cases can tell "no filter was chosen" apart
    // from "a filter was chosen but gave no chunks", which renders as "".
    if (!filter)
        return "(no filter)";
    std::string out;
    // Drains the filter until NextChunk returns an empty optional. Property chunks are named
    // through SummaryPropertyName(propertyId), so ids 2, 4 and 5 appear as title, author and
    // keywords.
    while (std::optional<DocumentChunk> chunk = filter->NextChunk()) {
        if (!out.empty())
            out += " | ";
        out += chunk->IsProperty() ? std::string(SummaryPropertyName(chunk->propertyId)) + "=" + chunk->text
                                   : chunk->text;
    }
    return out;
}

std::string DescribeBytes(const Bytes& bytes, std::string_view mimeType, std::string_view charset = {})
{
    return Describe(DocumentFilter::OpenBytes(bytes, mimeType, charset));
}

std::unique_ptr<CompoundFile> OpenCompound(const Bytes& bytes)
{
    return CompoundFile::Open(MakeMemorySource(bytes));
}

// Byte i is (i * 7 + seed) mod 256; for example, seed 1 gives 1, 8, 15, 22 and so on. Different
// seeds give each stream different contents.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

// The expected rendering of ReportDocument: its three summary properties, then one chunk per
// paragraph. The HYPERLINK field's code is dropped and only its result "the report" stays in the
// text.
const char kReportModel[] =
    "title=Annual report | author=A. Writer | keywords=finance, report | First paragraph. | See the report here.";

} // namespace

TEST(CompoundFileTest, ReadsRegularAndMiniStreamsByNameWithoutCase)
{
    const Bytes big = Pattern(5000, 1);
    const Bytes small = Pattern(100, 2);
    // "Big" is 5,000 bytes, at least the 4,096-byte cutoff, so it takes ten regular 512-byte
    // sectors. "small" is 100 bytes and takes two 64-byte mini sectors. "Empty" has start kEnd and
    // size 0.
    const auto file = OpenCompound(WriteCompoundFile({{"Big", big}, {"small", small}, {"Empty", {}}}));
    ASSERT_TRUE(file);
    // The lookups use other letter cases than the written names. The empty stream must still be
    // found and reported complete with no bytes.
    for (const auto& [name, expected] : {std::pair{"big", big}, {"SMALL", small}, {"Empty", Bytes{}}}) {
        const std::optional<StreamBytes> stream = file->ReadStream(name);
        ASSERT_TRUE(stream) << name;
        EXPECT_TRUE(stream->complete) << name;
        EXPECT_EQ(stream->bytes, expected) << name;
    }
    EXPECT_FALSE(file->ReadStream("Missing"));
    // "Root Entry" is the root storage, not a stream, so it is not reported as one.
    EXPECT_FALSE(file->HasStream("Root Entry"));

    // Large enough for a DIFAT: 120 FAT sectors.
    const Bytes huge = Pattern(120 * 128 * 512, 3);
    // The 15,360 data sectors plus one directory sector need 121 FAT sectors. The header holds
    // only 109 of them, so the writer places the other 12 in one DIFAT sector, which the reader
    // must follow.
    const auto large = OpenCompound(WriteCompoundFile({{"Huge", huge}}));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->ReadStream("Huge")->bytes, huge);
}

TEST(CompoundFileTest, RefusesOtherHeaders)
{
    Bytes valid = WriteCompoundFile({{"A", Pattern(10, 0)}});
    const struct {
        const char* name;
        size_t offset;
        uint16_t value;
    } cases[] = {{"byte order", 28, 0xFEFF},     {"version 4 with 512-byte sectors", 26, 4},
                 {"sector shift 10", 30, 10},     {"mini sector shift 7", 32, 7},
                 {"cutoff 4,097", 56, 4097},      {"signature", 0, 0}};
    EXPECT_TRUE(OpenCompound(valid));
    // Each case overwrites one 2-byte little-endian header field of an otherwise valid file. The
    // offsets match the writer's layout: 0 signature, 26 major version, 28 byte order, 30 sector
    // shift, 32 mini sector shift, 56 mini stream cutoff.
    for (const auto& c : cases) {
        Bytes bytes = valid;
        SetLe(bytes, c.offset, c.value, 2);
        EXPECT_FALSE(OpenCompound(bytes)) << c.name;
    }
    // 511 bytes is one byte short of the 512-byte header.
    valid.resize(511);
    EXPECT_FALSE(OpenCompound(valid)) << "short header";
}

TEST(CompoundFileTest, DamagedFilesEndTheirStreams)
{
    const Bytes big = Pattern(5000, 4);
    const Bytes small = Pattern(300, 5);
    const struct {
        const char* name;
        CfbOptions options;
        size_t bigBytes;
        bool bigComplete;
    } cases[] = {
        {"FAT loop", {.target = "Big", .fatLoop = true}, 1024, false},
        {"sector past the end", {.target = "Big", .sectorPastEnd = true}, 512, false},
        {"size of 4 GiB", {.target = "Big", .size4GiB = true}, 5120, false},
        {"DIFAT loop", {.target = "Big", .difatLoop = true}, 5000, true},
        {"directory chain loop", {.target = "Big", .directoryChainLoop = true}, 5000, true},
        {"directory tree cycle", {.target = "Big", .directoryTreeCycle = true}, 5000, true},
    };
    // "Big" occupies sectors 0 to 9. A FAT loop stops the read after 2 sectors (1,024 bytes). A
    // first sector pointing past the file stops it after 512 bytes. A claimed 0xFFFFFFFF size
    // reads the whole 10-sector chain, 5,120 bytes with padding. In all three the stream is marked
    // incomplete. The DIFAT and directory damage leaves Big whole.
    for (const auto& c : cases) {
        const auto file = OpenCompound(WriteCompoundFile({{"Big", big}, {"Small", small}}, c.options));
        ASSERT_TRUE(file) << c.name;
        const std::optional<StreamBytes> stream = file->ReadStream("Big");
        ASSERT_TRUE(stream) << c.name;
        EXPECT_EQ(stream->bytes.size(), c.bigBytes) << c.name;
        EXPECT_EQ(stream->complete, c.bigComplete) << c.name;
        // Only the first min(read size, 5,000) bytes are compared, so the zero padding of the
        // 5,120-byte read is not checked.
        EXPECT_TRUE(std::equal(stream->bytes.begin(), stream->bytes.begin() + std::min(stream->bytes.size(), big.size()),
                               big.begin()))
            << c.name;
        // "Small" lives in the mini stream, which none of the damage to Big's regular chain
        // touches.
        EXPECT_EQ(file->ReadStream("Small")->bytes, small) << c.name;
        EXPECT_FALSE(file->ReadStream("Missing")) << c.name;
    }

    // A mini stream whose chain loops, and a file cut short.
    Bytes cut = WriteCompoundFile({{"Big", big}, {"Small", small}});
    // Big takes sectors 0 to 9, the mini stream sector 10, the mini FAT sector 11, the directory
    // sector 12 and the FAT sector 13. Keeping the header plus 3.2 sectors leaves neither the FAT
    // nor the directory, so Open must fail.
    cut.resize(512 + 512 * 3 + 100);
    const auto shortFile = OpenCompound(cut);
    EXPECT_FALSE(shortFile) << "the FAT and directory lie beyond the cut";
}

TEST(PropertySetTest, SummaryProperties)
{
    const auto read = [](const Bytes& stream) {
        std::string out;
        for (const auto& [id, value] : ReadSummaryProperties(stream))
            out += std::to_string(id) + "=" + value + ";";
        return out;
    };
    // The input ids arrive in the order 9, 2, 4, 3, ... but the output comes out ascending by id.
    // The empty string (3), the integer of type 0x03 (5) and id 12 are dropped. Id 6 is cut at its
    // embedded NUL. The 8-bit 0xE9, with no code page given, comes out as é.
    EXPECT_EQ(read(SummaryStream({WideProperty(9, u"7"), WideProperty(2, u"Titl\u00e9"), NarrowProperty(4, "Caf\xe9"),
                                  WideProperty(3, u""), WideProperty(6, u"ends\0here"), {5, 0x03, {1, 0, 0, 0}},
                                  WideProperty(12, u"not a summary text"), WideProperty(8, u"Last")})),
              "2=Titl\u00e9;4=Caf\u00e9;6=ends;8=Last;9=7;");
    // The code page property makes the 8-bit string decode through code page 1251. The code page
    // itself (id 1) is not reported.
    EXPECT_EQ(read(SummaryStream({CodePageProperty(1251), NarrowProperty(2, "\xcf\xf0\xe8\xe2\xe5\xf2")})),
              "2=\u041f\u0440\u0438\u0432\u0435\u0442;");
    // The last property's offset, 0x7FFFFF00, lies beyond its section, so only that property is
    // dropped.
    EXPECT_EQ(read(SummaryStream({WideProperty(2, u"Kept"), WideProperty(4, u"Beyond")}, true)), "2=Kept;");

    Bytes huge = SummaryStream({WideProperty(2, u"Kept"), WideProperty(3, u"Huge")});
    // In WideProperty(3, u"Huge") the value is a 4-byte length plus 12 bytes of text and padding.
    // The length field therefore starts 16 bytes from the stream's end; the property claiming
    // 0xFFFFFFFF characters is dropped.
    SetLe(huge, huge.size() - 16, 0xFFFFFFFF, 4); // the last string's length
    EXPECT_EQ(read(huge), "2=Kept;");
    // The one-property stream is 84 bytes: a 48-byte header, 16 bytes of section and entry, then
    // type, length and text. Every cut, even at 80, which loses only the string's last character
    // and its NUL, yields no properties.
    for (size_t size : {0, 10, 40, 60, 80}) {
        Bytes cut = SummaryStream({WideProperty(2, u"Title")});
        cut.resize(std::min(cut.size(), size));
        EXPECT_EQ(read(cut), "") << size;
    }
}

TEST(DocumentFilterTest, WordDocuments)
{
    // The eightBit form stores each piece 8-bit, with the doubled offset flagged by 0x40000000.
    // Both forms must give the same text.
    EXPECT_EQ(DescribeBytes(WriteCompoundFile(ReportDocument(false)), "application/msword"), kReportModel);
    EXPECT_EQ(DescribeBytes(WriteCompoundFile(ReportDocument(true)), "application/msword"), kReportModel);
    // The type says text/plain, but the compound file's content picks the Word filter.
    EXPECT_EQ(DescribeBytes(WriteCompoundFile(ReportDocument(false)), "text/plain"), kReportModel) << "sniffed";

    const struct {
        const char* name;
        WordSpec spec;
        const char* model;
    } cases[] = {
        {"line breaks, hyphens, blanks, cells",
         {u"a\x0b" u"b\x0c" u"c\x1e" u"d\x1f" u"e\xa0" u"f\tg\x01h\x07\x07" u"cell\x07\r\r"},
         "a\nb\nc-de f\tgh | cell"},
        {"nested fields", {u"x\x13 a \x13 b \x14 c\x15 \x14r\x13 q \x14s\x15t\x15y\r"}, "xrsty"},
        {"field never closed", {u"before\x13 code"}, "before"},
        {"beyond UTF-16", {u"\U0001F600 and \xd800 lone\r"}, "\U0001F600 and \uFFFD lone"},
        {"encrypted", {u"secret\r", false, 7, true}, ""},
        {"Word 95", {u"old\r", false, 7, false, 0x0065}, ""},
        {"falling positions", {u"0123456789abcdefghij\r", false, 7, false, 0x00C1, true}, "0123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeBytes(WriteCompoundFile(WordStreams(c.spec)), "application/msword"), c.model) << c.name;

    // 70 nested fields: levels past 64 count as field code.
    std::u16string deep = u"a";
    for (int i = 0; i < 70; ++i)
        deep += u"\x13";
    deep += u"code";
    for (int i = 0; i < 70; ++i)
        deep += u"\x15";
    deep += u"b\r";
    // The 70 closing marks bring the depth back to zero, so "b" counts as text again.
    EXPECT_EQ(DescribeBytes(WriteCompoundFile(WordStreams({deep})), "application/msword"), "ab");
}

TEST(DocumentFilterTest, ExcelWorkbooks)
{
    Bytes sst;
    // The SST payload starts with two 4-byte counts, then each string as a 2-byte character count,
    // a flags byte (0 means 8-bit) and the characters.
    PutLe(sst, 3, 4);
    PutLe(sst, 3, 4);
    for (std::string_view text : {"Alpha", "Beta"}) {
        PutLe(sst, text.size(), 2);
        sst.push_back(0);
        sst.insert(sst.end(), text.begin(), text.end());
    }
    // "Split\u00e9\u0416" with a rich run: 8-bit "Split" in the SST, 16-bit rest in a CONTINUE.
    PutLe(sst, 7, 2);
    // Flag 0x08 marks a rich string: a 2-byte run count follows before the characters. The
    // 7-character count covers 5 characters here and 2 in the CONTINUE record, which starts with
    // its own flags byte (0x01 means 16-bit).
    sst.push_back(0x08);
    PutLe(sst, 1, 2);
    sst.insert(sst.end(), {'S', 'p', 'l', 'i', 't'});
    Bytes continued{0x01};
    PutLe(continued, 0x00E9, 2);
    PutLe(continued, 0x0416, 2);
    PutLe(continued, 0, 4); // the run
    Bytes workbook;
    // The records written are BOF (0x0809), SST, CONTINUE, LABEL (0x0204) and EOF (0x000A).
    PutRecord(workbook, 0x0809, Bytes(16, 0));
    PutRecord(workbook, 0x00FC, sst);
    PutRecord(workbook, 0x003C, continued);
    PutRecord(workbook, 0x0204, LabelPayload("A label"));
    PutRecord(workbook, 0x000A, {});
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"Workbook", workbook}}), "application/vnd.ms-excel"),
              "Alpha | Beta | Split\u00e9\u0416 | A label");

    Bytes encrypted;
    PutRecord(encrypted, 0x0809, Bytes(16, 0));
    // A FILEPASS record (0x002F) before the SST marks the workbook as encrypted, so no text comes
    // out.
    PutRecord(encrypted, 0x002F, Bytes(6, 0));
    PutRecord(encrypted, 0x00FC, sst);
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"Workbook", encrypted}}), "application/vnd.ms-excel"), "");

    // A count of 2^31 with two strings, a CONTINUE cut inside a string, a record past the end.
    Bytes manyClaimed = sst;
    SetLe(manyClaimed, 4, 0x80000000u, 4);
    Bytes claimed;
    PutRecord(claimed, 0x00FC, manyClaimed);
    Bytes cutContinue{0x01};
    PutLe(cutContinue, 0x00E9, 2);
    PutRecord(claimed, 0x003C, cutContinue);
    PutRecord(claimed, 0x0204, LabelPayload("after"));
    // A LABEL header claiming 200 bytes with nothing after it runs past the stream's end and gives
    // no text.
    PutLe(claimed, 0x0204, 2);
    PutLe(claimed, 200, 2);
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"Workbook", claimed}}), "application/vnd.ms-excel"),
              "Alpha | Beta | Split\u00e9 | after");

    // An Excel 5 workbook ("Book"): properties only.
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"Book", workbook},
                                               {"\005SummaryInformation", SummaryStream({WideProperty(2, u"Old")})}}),
                            "application/vnd.ms-excel"),
              "title=Old");
}

TEST(DocumentFilterTest, PowerPointPresentations)
{
    Bytes chars;
    PutUtf16(chars, u"Slide title\rSecond\x0bline");
    const Bytes bytesAtom{'B', 'y', 't', 'e', 's', ' ', 0xE9};
    // Each record header is a 2-byte version word (0x000F for containers), a 2-byte type and a
    // 4-byte length. Text atoms are found inside nested containers.
    const Bytes slide = PptRecord(0x03EE, PptRecord(0x0FA0, chars), true);
    Bytes inner = PptRecord(0x0FF0, PptRecord(0x0FA8, bytesAtom), true);
    Bytes document = slide;
    document.insert(document.end(), inner.begin(), inner.end());
    const Bytes other = PptRecord(0x0FBA, chars); // a text atom of another type
    document.insert(document.end(), other.begin(), other.end());
    Bytes stream = PptRecord(0x03E8, document, true);
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"PowerPoint Document", stream}}), "application/vnd.ms-powerpoint"),
              "Slide title | Second\nline | Bytes \u00e9");

    const Bytes pastEnd = PptRecord(0x0FA0, Bytes(8, 'x'));
    // The appended atom claims 8 bytes but only 6 follow, so it is ignored and the earlier text
    // still comes through.
    stream.insert(stream.end(), pastEnd.begin(), pastEnd.end() - 2);
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"PowerPoint Document", stream}}), "application/vnd.ms-powerpoint"),
              "Slide title | Second\nline | Bytes \u00e9");

    // Another program's compound file: its properties only.
    EXPECT_EQ(DescribeBytes(WriteCompoundFile({{"Contents", chars},
                                               {"\005SummaryInformation", SummaryStream({WideProperty(4, u"Me")})}}),
                            "application/msword"),
              "author=Me");
}

TEST(DocumentFilterTest, PlainText)
{
    std::string words;
    while (words.size() < 3000)
        words += "word" + std::to_string(words.size() % 97) + " ";
    words.resize(3000);
    const struct {
        const char* name;
        std::string bytes;
        const char* charset;
        std::string model;
    } cases[] = {
        {"one paragraph", words, "", words},
        {"two paragraphs", "First line\r\nsecond line\n \t\nThird\rline\n\n\n", "", "First line\nsecond line | Third\nline"},
        {"Latin-1 without a charset", "caf\xe9", "", "caf\u00e9"},
        {"koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4", "koi8-r", "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"UTF-16LE with a byte-order mark", std::string("\xff\xfeh\0i\0\n\0\n\0y\0o\0", 14), "", "hi | yo"},
        {"UTF-16BE with a byte-order mark", std::string("\xfe\xff\0h\0i", 6), "windows-1251", "hi"},
        {"UTF-8 with a byte-order mark", "\xef\xbb\xbf\xc3\xa9t\xc3\xa9", "windows-1252", "\u00e9t\u00e9"},
        {"controls, no-break space, soft hyphen", "a\x01\x0c" "b\xc2\xa0" "c\xc2\xad" "d", "utf-8", "ab c" "d"},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeBytes(Bytes(c.bytes.begin(), c.bytes.end()), "text/plain", c.charset), c.model) << c.name;

    // The 3,000 characters cut into three pieces at blanks.
    std::unique_ptr<DocumentFilter> filter = DocumentFilter::OpenBytes(Bytes(words.begin(), words.end()), "text/plain", "");
    const std::optional<DocumentChunk> chunk = filter->NextChunk();
    ASSERT_TRUE(chunk);
    // With the default limit each piece holds at most 1,024 characters, and each piece but the
    // last ends at a blank. The pieces are views into chunk->text, which must outlive them.
    // Together they reproduce the whole text.
    const std::vector<std::string_view> pieces = CutTextPieces(chunk->text);
    ASSERT_EQ(pieces.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), 1024u);
        if (i + 1 < pieces.size()) {
            EXPECT_EQ(pieces[i].back(), ' ');
        }
        joined += pieces[i];
    }
    EXPECT_EQ(joined, words);
}

TEST(DocumentFilterTest, FilterChosenByContentAndPdfLeftAlone)
{
    const Bytes word = WriteCompoundFile(ReportDocument(false));
    const std::string zip = "PK\x03\x04 a zipped document";
    const std::string rtf = "{\\rtf1 text}";
    const std::string pdf = "%PDF-1.4 text";
    const struct {
        const char* name;
        Bytes bytes;
        const char* mimeType;
        std::string model;
    } cases[] = {
        {"Word under another type", word, "application/octet-stream", kReportModel},
        {"ZIP as Word", Bytes(zip.begin(), zip.end()), "application/msword", "(no filter)"},
        {"RTF as Word", Bytes(rtf.begin(), rtf.end()), "application/msword", "(no filter)"},
        {"PDF as text", Bytes(pdf.begin(), pdf.end()), "text/plain", "(no filter)"},
        {"text under another text type", Bytes(rtf.begin(), rtf.end()), "TEXT/richtext", rtf},
        {"compound file that cannot be opened", Bytes(word.begin(), word.begin() + 600), "application/msword",
         "(no filter)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeBytes(c.bytes, c.mimeType), c.model) << c.name;

    const struct {
        const char* path;
        const char* mimeType;
        bool pdf;
    } pdfCases[] = {{"/tmp/x.PDF", "text/plain", true},
                    {"/tmp/a.pdf.txt", "text/plain", true},
                    {"/tmp/report.doc", "Application/PDF", true},
                    {"/tmp/report.doc", "application/msword", false}};
    for (const auto& c : pdfCases)
        EXPECT_EQ(IsPdfDocument(c.path, c.mimeType), c.pdf) << c.path << " " << c.mimeType;

    TempDir dir;
    // The file is named ".bin", so Open goes by its content and type. A missing path and a folder
    // both give no filter.
    const std::string path = dir.Write("report.bin", std::string(word.begin(), word.end()));
    EXPECT_EQ(Describe(DocumentFilter::Open(path, "application/msword", "")), kReportModel);
    EXPECT_EQ(Describe(DocumentFilter::Open(dir / "missing.doc", "application/msword", "")), "(no filter)");
    EXPECT_EQ(Describe(DocumentFilter::Open(dir.Path().string(), "text/plain", "")), "(no filter)") << "a folder";
}

TEST(TextPiecesTest, CutsAtLineBreaksThenBlanksThenHard)
{
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::string text;
        size_t max;
        std::vector<std::string> pieces;
    } cases[] = {
        {"fits", "abc", 3, {"abc"}},
        {"line break before the last blank", "ab\ncd ef gh", 8, {"ab\n", "cd ef gh"}},
        {"blank", "abc def ghi", 7, {"abc ", "def ghi"}},
        {"tab is a blank", "abc\tdefghij", 8, {"abc\t", "defghij"}},
        {"hard", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"four-byte character at the boundary", "abc" + emoji + "def", 4, {"abc" + emoji, "def"}},
        {"characters, not bytes", "\u00e9\u00e9\u00e9\u00e9\u00e9", 2, {"\u00e9\u00e9", "\u00e9\u00e9", "\u00e9"}},
        {"empty", "", 4, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        for (std::string_view piece : CutTextPieces(c.text, c.max))
            pieces.emplace_back(piece);
        EXPECT_EQ(pieces, c.pieces) << c.name;
    }
    // 1,023 characters plus the blank make exactly 1,024, the default limit, so the first piece
    // ends at that blank and the second is "tail".
    std::string long1024(1023, 'x');
    long1024 += " tail";
    const auto pieces = CutTextPieces(long1024);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 1024u);
    EXPECT_EQ(pieces[1], "tail");
}

// Files made once with an office suite, beside the text each must give: a misreading that the
// test-side writer shares with the reader shows here.
TEST(DocumentFilterTest, FilesOfAnOfficeSuite)
{
    for (const char* name : {"report.doc", "sheet.xls", "slides.ppt"}) {
        const std::string path = std::string(QV_TEST_DATA_DIR) + "/documents/" + name;
        std::string expected = ReadFileBytes(path + ".txt");
        // One trailing newline of the expected text file is dropped. The type is octet-stream, so
        // each filter must be picked by the file's content.
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(Describe(DocumentFilter::Open(path, "application/octet-stream", "")), expected) << name;
    }
}
