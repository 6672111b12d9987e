// The event stream: records written and replayed, and what the reader does with damaged
// streams. Also the request and answer frames of the parser program.
#include <gtest/gtest.h>

#include <functional>

#include "SgmlTestSupport.h"
#include "platform/sgml/SgmlStream.h"
#include "platform/sgml/SgmlWire.h"

using sgml_test::EventDump;

namespace {

// A stream with one record of each kind and the end record.
std::string SampleStream()
{
    std::string out;
    SgmlStreamWriter w(out);
    // The header must come first, because replay checks it before any record (see the wrong-magic
    // and version cases below).
    w.Header();
    w.Begin(SgmlTag::StartDtd);
    w.Position(1, 1);
    w.Text("html");
    // Each flag set in this byte is followed by one text, in the order the dump prints them: two
    // flags here, so two texts.
    w.Byte(kSgmlHasPublicId | kSgmlHasGeneratedSystemId);
    w.Text("-//W3C//DTD HTML 4.01//EN");
    w.Text("<OSFILE>strict.dtd");
    w.End();
    w.Begin(SgmlTag::StartElement);
    w.Position(2, 1);
    w.Text("A");
    // The attribute count comes before the name, kind byte and value of each attribute.
    w.Number(2);
    w.Text("HREF");
    // EventDump prints a Cdata value after "=" and any other kind after "~", as the expected line
    // shows.
    w.Byte(static_cast<uint8_t>(SgmlAttributeKind::Cdata));
    w.Text("x?a=1&b=2");
    w.Text("SHAPE");
    w.Byte(static_cast<uint8_t>(SgmlAttributeKind::Tokenized));
    w.Text("RECT");
    w.End();
    w.Begin(SgmlTag::Data);
    w.Position(2, 20);
    // Characters XML does not allow become U+FFFD; tab, LF, CR and C1 controls stay.
    const uint32_t chars[] = {'a', 0xE9, 0x20AC, 0x1D11E, 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 0, 1, 0xFFFE, 0xFFFF,
        '\t', '\n', '\r', 0x85, 'z'};
    // Eight of these seventeen values are ones the comment above says are replaced, matching the
    // eight identical three-byte groups in the expected data line.
    w.Chars(chars, sizeof chars / sizeof chars[0]);
    w.End();
    // This record's position, 1:3, comes before the previous one's, 2:20; records replay in the
    // order written, and positions are not reordered.
    w.Begin(SgmlTag::Pi);
    w.Position(1, 3);
    w.Text("xml version=\"1.0\"");
    w.End();
    w.Begin(SgmlTag::Comment);
    w.Position(3, 1);
    w.Text(" c ");
    w.End();
    w.Begin(SgmlTag::Message);
    w.Position(3, 29);
    w.Byte(static_cast<uint8_t>(SgmlMessageType::OtherError));
    // Replay splits this text into number 68 and type E, and shifts each column up by one: "3:28"
    // prints as (3,29) and the second place "3:10" as (3,11).
    w.Text("/p.html:3:28:1.68:E: end tag for \"A\" omitted\n/p.html:3:10: start tag was here\n");
    w.End();
    w.Begin(SgmlTag::Message);
    w.Position(1, 50);
    w.Byte(static_cast<uint8_t>(SgmlMessageType::OtherError));
    // This message produces no line in kSampleLines, and the test expects it counted in
    // droppedMessages.
    w.Text("/p.html:1:49:1.2206:E: cannot create socket (Permission denied)");
    w.End();
    w.Begin(SgmlTag::EndElement);
    w.Position(3, 30);
    w.Text("A");
    w.End();
    SgmlPhaseTimes times{10, 20, 30, 40};
    // The error count 3, the true flag and the last of the four times come back in the replay
    // result as errorCount, generatorMade and times.endOfRun.
    w.EndRecord(3, true, times);
    return out;
}

// Seven lines for nine records: one message is dropped, and the end record gives no line.
const std::vector<std::string> kSampleLines = {
    "doctype 1:1 html public=-//W3C//DTD HTML 4.01//EN generated=<OSFILE>strict.dtd",
    "start A 2:1 HREF=x?a=1&b=2 SHAPE~RECT",
    "data 2:20 a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\t\n\r\xC2\x85z",
    "pi 1:3 xml version=\"1.0\"",
    "comment 3:1  c ",
    "message 3:29 5 68 E (3,29) end tag for \"A\" omitted | (3,11) start tag was here",
    "end A 3:30",
};

TEST(SgmlStreamTest, RecordsReplayInOrder)
{
    EventDump dump;
    SgmlReplayResult result = ReplaySgmlStream(SampleStream(), dump);
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(result.damaged);
    EXPECT_EQ(dump.lines, kSampleLines);
    EXPECT_EQ(result.records, kSampleLines.size());
    // The error count is the 3 written in the end record, not a count of message records.
    EXPECT_EQ(result.droppedMessages, 1u);
    EXPECT_EQ(result.errorCount, 3u);
    EXPECT_TRUE(result.generatorMade);
    EXPECT_EQ(result.times.endOfRun, 40u);
    ASSERT_EQ(dump.messages.size(), 1u);
    ASSERT_EQ(dump.messages[0].places.size(), 1u);
    // Only the kept message reaches the handler; its one extra place has column 11, the "3:10" of
    // the text plus one.
    EXPECT_EQ(dump.messages[0].places[0].column, 11u);
}

TEST(SgmlStreamTest, DamagedStreamsKeepTheRecordsBeforeTheDamage)
{
    const std::string good = SampleStream();
    const size_t header = kSgmlStreamHeaderSize;
    // The offset of the third record (the data record).
    auto recordAt = [&](int index) {
        size_t at = header;
        for (int i = 0; i < index; ++i) {
            // The length is read from the three bytes after the tag, low byte first. The walk adds
            // the record header size, then moves past that many payload bytes.
            uint32_t length = static_cast<unsigned char>(good[at + 1]) | static_cast<unsigned char>(good[at + 2]) << 8 |
                static_cast<unsigned char>(good[at + 3]) << 16;
            at += kSgmlRecordHeaderSize + length;
        }
        return at;
    };
    // Index 2 skips the doctype and start-tag records, so damage at this offset still lets exactly
    // two lines through.
    const size_t data = recordAt(2);
    struct Case {
        const char* what;
        std::function<std::string()> make;
        size_t records;
        bool damaged;
    };
    // damaged is false when the stream only stops short, and true when the bytes contradict the
    // format. The fixed offsets past data fall inside the data record's fields as SampleStream
    // writes them, so changing that record moves them. recordAt(8) is the offset of the end
    // record.
    const Case cases[] = {
        {"empty", [] { return std::string(); }, 0, true},
        {"wrong magic", [&] { return "QVSX" + good.substr(4); }, 0, true},
        {"version 2", [&] { std::string s = good; s[4] = 2; return s; }, 0, true},
        {"header only", [&] { return good.substr(0, header); }, 0, false},
        {"cut inside a record", [&] { return good.substr(0, data + 9); }, 2, false},
        {"cut inside a record header", [&] { return good.substr(0, data + 3); }, 2, false},
        {"without its end record", [&] { return good.substr(0, recordAt(8)); }, 7, false},
        {"unknown tag", [&] { std::string s = good; s[data] = 10; return s; }, 2, true},
        {"tag 0", [&] { std::string s = good; s[data] = 0; return s; }, 2, true},
        {"length beyond the stream", [&] { std::string s = good; s[data + 4] = 0x7F; return s; }, 2, false},
        {"text longer than its record", [&] { std::string s = good; s[data + 13] = 0x40; return s; }, 2, true},
        {"text not UTF-8", [&] { std::string s = good; s[data + 18] = '\xC0'; return s; }, 2, true},
        {"surrogate in UTF-8", [&] { std::string s = good; s.replace(data + 18, 3, "\xED\xA0\x80"); return s; }, 2, true},
        {"U+FFFE in UTF-8", [&] { std::string s = good; s.replace(data + 18, 3, "\xEF\xBF\xBE"); return s; }, 2, true},
        {"control character", [&] { std::string s = good; s[data + 17] = '\x01'; return s; }, 2, true},
        {"data after the end record", [&] { return good + good.substr(header, 20); }, 7, true},
    };
    for (const Case& c : cases) {
        EventDump dump;
        SgmlReplayResult result = ReplaySgmlStream(c.make(), dump);
        EXPECT_FALSE(result.complete) << c.what;
        EXPECT_EQ(result.damaged, c.damaged) << c.what;
        // Every way of ending without the end record, or with bytes after it, sets a description
        // of the problem.
        EXPECT_FALSE(result.problem.empty()) << c.what;
        EXPECT_EQ(dump.lines.size(), c.records) << c.what;
        // The records before the fault must match the good stream's lines, so events reach the
        // handler as records are read, not after the whole stream has been checked.
        for (size_t i = 0; i < dump.lines.size(); ++i)
            EXPECT_EQ(dump.lines[i], kSampleLines[i]) << c.what;
    }
}

// A valid end record follows each bad record, so the only fault is in the payload. The empty dump
// shows that a rejected payload gives no event at all.
TEST(SgmlStreamTest, MalformedPayloadsAreDamage)
{
    // Each builds one record after the header, then the end record.
    struct Case {
        const char* what;
        std::function<void(SgmlStreamWriter&)> record;
    };
    const Case cases[] = {
        {"attribute kind 4",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::StartElement);
                w.Position(1, 1);
                w.Text("P");
                w.Number(1);
                w.Text("A");
                // A kind byte with no SgmlAttributeKind behind it.
                w.Byte(4);
                w.Text("v");
                w.End();
            }},
        {"HTML5 error of no kind",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::Html5Error);
                w.Position(1, 1);
                w.Byte(static_cast<uint8_t>(Html5ErrorKind::Count));
                w.End();
            }},
        {"attribute count beyond the record",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::StartElement);
                w.Position(1, 1);
                w.Text("P");
                // The count claims far more attributes than the record's bytes could hold.
                w.Number(0xFFFFFFFF);
                w.End();
            }},
        {"message type 6",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::Message);
                w.Position(1, 1);
                w.Byte(6);
                w.Text("t");
                w.End();
            }},
        {"doctype flag 8",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::StartDtd);
                w.Position(1, 1);
                w.Text("html");
                // A flag bit outside the ones the doctype record defines.
                w.Byte(8);
                w.End();
            }},
        {"bytes left in the payload",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::EndElement);
                w.Position(1, 1);
                w.Text("P");
                // Every field of the record is valid, but one byte is left over after them.
                w.Byte(0);
                w.End();
            }},
        {"position cut short",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::Data);
                w.Number(1);
                w.End();
            }},
        {"end record flag 2",
            [](SgmlStreamWriter& w) {
                w.Begin(SgmlTag::End);
                // This builds an end record by hand in EndRecord's layout: a number, a flag byte,
                // then four times. Only the flag byte, 2, is out of range.
                w.Number(0);
                w.Byte(2);
                for (int i = 0; i < 4; ++i)
                    w.Number(0);
                w.End();
            }},
    };
    for (const Case& c : cases) {
        std::string stream;
        SgmlStreamWriter w(stream);
        w.Header();
        c.record(w);
        w.EndRecord(0, true, {});
        EventDump dump;
        SgmlReplayResult result = ReplaySgmlStream(stream, dump);
        EXPECT_TRUE(result.damaged) << c.what;
        EXPECT_FALSE(result.complete) << c.what;
        EXPECT_TRUE(dump.lines.empty()) << c.what;
    }
}

TEST(SgmlWireTest, RequestsAndAnswersRoundTrip)
{
    SgmlParseRequest request;
    request.mode = SgmlParseMode::Xml;
    request.catalogue = "/usr/share/x/xml.soc";
    request.copy = "/tmp/qv/page.html";
    request.warnings = {"no-valid"};
    request.timeLimitMs = 1234;
    request.streamCap = 5678;
    request.keepDtd = false;
    std::string frame = EncodeSgmlRequest(request);
    // The first four bytes are a frame prefix that the decoders are not given, hence the substr(4)
    // on every decode below.
    ASSERT_GT(frame.size(), 4u);
    SgmlParseRequest back;
    ASSERT_TRUE(DecodeSgmlRequest(std::string_view(frame).substr(4), back));
    EXPECT_EQ(back.mode, request.mode);
    EXPECT_EQ(back.catalogue, request.catalogue);
    EXPECT_EQ(back.copy, request.copy);
    EXPECT_EQ(back.warnings, request.warnings);
    EXPECT_EQ(back.timeLimitMs, 1234u);
    EXPECT_EQ(back.streamCap, 5678u);
    EXPECT_FALSE(back.keepDtd);
    // Nothing was set in text for this Xml request, and it decodes as empty.
    EXPECT_TRUE(back.text.empty());

    // An HTML5 request carries the page, any bytes.
    SgmlParseRequest html5;
    html5.mode = SgmlParseMode::Html5;
    html5.text = std::string("<p>\0\xFF", 5);
    frame = EncodeSgmlRequest(html5);
    ASSERT_TRUE(DecodeSgmlRequest(std::string_view(frame).substr(4), back));
    EXPECT_EQ(back.mode, SgmlParseMode::Html5);
    EXPECT_EQ(back.text, html5.text);
    // back still held the first request's paths, so a successful decode must overwrite every
    // field, not only those present.
    EXPECT_TRUE(back.catalogue.empty() && back.copy.empty());

    SgmlParseAnswer answer;
    answer.outcome = SgmlParseOutcome::StreamCap;
    answer.signal = 9;
    answer.keptDtd = true;
    answer.peakKiB = 77;
    answer.detail = "why";
    answer.stream = std::string("QVSG\0\0\xFF", 7);
    frame = EncodeSgmlAnswer(answer);
    SgmlParseAnswer decoded;
    ASSERT_TRUE(DecodeSgmlAnswer(std::string_view(frame).substr(4), decoded));
    EXPECT_EQ(decoded.outcome, SgmlParseOutcome::StreamCap);
    EXPECT_EQ(decoded.signal, 9);
    EXPECT_TRUE(decoded.keptDtd);
    EXPECT_EQ(decoded.peakKiB, 77u);
    EXPECT_EQ(decoded.detail, "why");
    EXPECT_EQ(decoded.stream, answer.stream);
    // Removing the last byte must make decoding fail, so the decoder checks that the whole frame
    // is there.
    EXPECT_FALSE(DecodeSgmlAnswer(std::string_view(frame).substr(4, frame.size() - 5), decoded));
}

// Each case changes one field of an otherwise accepted Sgml request. The encoder still writes the
// frame, and only the decoder refuses it.
TEST(SgmlWireTest, RequestsWithUnsafeFieldsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(SgmlParseRequest&)> change;
    };
    const Case cases[] = {
        {"relative copy", [](SgmlParseRequest& r) { r.copy = "page.html"; }},
        {"empty catalogue", [](SgmlParseRequest& r) { r.catalogue.clear(); }},
        {"storage manager in the copy", [](SgmlParseRequest& r) { r.copy = "/tmp/x<OSFD>3"; }},
        {"storage manager in the catalogue", [](SgmlParseRequest& r) { r.catalogue = "<OSFILE>/etc/passwd"; }},
        {"NUL in the copy", [](SgmlParseRequest& r) { r.copy = std::string("/tmp/a\0b", 8); }},
        {"warning with a blank", [](SgmlParseRequest& r) { r.warnings = {"no valid"}; }},
        {"warning in upper case", [](SgmlParseRequest& r) { r.warnings = {"XML"}; }},
        {"empty warning", [](SgmlParseRequest& r) { r.warnings = {""}; }},
        {"no time", [](SgmlParseRequest& r) { r.timeLimitMs = 0; }},
        {"a page with a copy", [](SgmlParseRequest& r) { r.text = "<p>"; }},
        {"an HTML5 parse of a copy", [](SgmlParseRequest& r) { r.mode = SgmlParseMode::Html5; }},
        {"an HTML5 parse with warnings",
            [](SgmlParseRequest& r) {
                // Starting from a default request leaves no copy or catalogue, so the warning is
                // the only reason left to refuse it.
                r = SgmlParseRequest();
                r.mode = SgmlParseMode::Html5;
                r.warnings = {"xml"};
            }},
        {"mode 3", [](SgmlParseRequest& r) { r.mode = static_cast<SgmlParseMode>(3); }},
    };
    for (const Case& c : cases) {
        SgmlParseRequest request;
        request.catalogue = "/c/sgml.soc";
        request.copy = "/tmp/p";
        c.change(request);
        std::string frame = EncodeSgmlRequest(request);
        SgmlParseRequest back;
        EXPECT_FALSE(DecodeSgmlRequest(std::string_view(frame).substr(4), back)) << c.what;
    }
}

} // namespace

namespace {

TEST(SgmlStreamTest, ColumnShiftMovesOneLineFromOneColumnOn)
{
    // A declaration 40 columns longer than the page's own on line 1, ending at column 55.
    SgmlColumnShift shift{1, 56, 40};
    std::string stream;
    SgmlStreamWriter w(stream);
    w.Header();
    auto element = [&](uint32_t line, uint32_t column) {
        w.Begin(SgmlTag::EndElement);
        w.Position(line, column);
        w.Text("P");
        w.End();
    };
    element(1, 1);  // the declaration itself
    element(1, 56); // right after it
    element(1, 90);
    element(2, 90); // another line
    w.Begin(SgmlTag::Message);
    w.Position(1, 70);
    w.Byte(5);
    // The columns in the text are first raised by one and then shifted: "1:59" becomes 60 and then
    // 20, and "1:99" becomes 100 and then 60. The record's own 1:70 becomes 1:30.
    w.Text("/p:1:59:1.68:E: text\n/p:1:99: here\n");
    w.End();
    w.Begin(SgmlTag::Message);
    w.Position(1, 70);
    w.Byte(5);
    // Text with no file place falls back to the record's shifted position, (1,30). Unlike the
    // socket message in the sample stream, it is kept.
    w.Text("1.2201:E: no place");
    w.End();
    EventDump dump;
    ReplaySgmlStream(stream, dump, shift);
    EXPECT_EQ(dump.lines, (std::vector<std::string>{"end P 1:1", "end P 1:16", "end P 1:50", "end P 2:90",
                              "message 1:30 5 68 E (1,20) text | (1,60) here", "message 1:30 5 2201 E (1,30) no place"}));
}

} // namespace
