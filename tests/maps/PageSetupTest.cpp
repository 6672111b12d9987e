// The page setup: its printer blocks and their codec, the record, the extent, the header and
// footer texts, and the scale and placement of a map picture on paper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "SiteMapTestSupport.h"
#include "StyleTestSupport.h"
#include "maps/PageSetup.h"
#include "engines/pictures/Picture.h"
#include "support/LogCapture.h"
#include "support/ObjStreamDocs.h"

using namespace map_test;
using namespace objstream_test;

namespace {

// Parses a hex listing from the test data's print folder into bytes, as a vector so it compares
// directly with encoder output.
std::vector<uint8_t> HexBlock(const std::string& name)
{
    std::string bytes = ParseHexListing(std::string(QV_TEST_DATA_DIR) + "/print/" + name);
    return {bytes.begin(), bytes.end()};
}

PrinterSettings GoldenSettings()
{
    // The settings the golden hex blocks were encoded from; their values lie inside every limit
    // that BlocksOutsideOurLayoutAreNotOurs probes.
    PrinterSettings s;
    s.printerName = "B\xC3\xBCro 2";
    s.driver = "Laser X";
    s.paperWidth = 21000;
    s.paperHeight = 29700;
    s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 1000;
    s.resolution = 300;
    s.colour = PrinterSettings::ColourMode::Colour;
    s.copies = 2;
    s.duplex = PrinterSettings::Duplex::LongEdge;
    return s;
}

PrinterSettings OfficeSettings()
{
    // Differs from the golden settings in name, driver and colour mode, so a test can tell which
    // set a result came from.
    PrinterSettings s = PdfPrinterSettings(21590, 27940);
    s.printerName = "Office";
    s.driver = "Office Laser";
    s.colour = PrinterSettings::ColourMode::Monochrome;
    return s;
}

// A map kind whose only trait is its picture rectangle.
class PictureRectMap : public CSiteMap {
public:
    // Create does nothing; ScalePrintPicture needs only the picture rectangle, when there is no
    // usable extent to fit.
    explicit PictureRectMap(Rect32 picture) : CSiteMap(NewErrMapStyle()), m_picture(picture) {}
    void Create() override {}
    Rect32 GetPictureRect() const override { return m_picture; }

private:
    Rect32 m_picture;
};

class PageSetupTest : public MapTest {
protected:
    void TearDown() override
    {
        // The default printer settings are global state, so they are cleared here to keep one
        // test's defaults out of the next.
        SetDefaultPrinterSettings(std::nullopt);
        MapTest::TearDown();
    }
};

} // namespace

TEST_F(PageSetupTest, GoldenBlocksEncodeAndDecode)
{
    const PrinterSettings golden = GoldenSettings();
    ASSERT_TRUE(IsPrintableSettings(golden));
    EXPECT_EQ(EncodeDeviceMode(golden), HexBlock("device_mode.hex"));
    EXPECT_EQ(EncodeDeviceNames(golden), HexBlock("device_names.hex"));
    // Decodes the golden files rather than the encoder's output, so each direction is checked
    // against the files on its own.
    std::optional<PrinterSettings> decoded = DecodePrinterBlocks(HexBlock("device_mode.hex"), HexBlock("device_names.hex"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, golden);
}

TEST_F(PageSetupTest, BlocksOutsideOurLayoutAreNotOurs)
{
    // Each case below patches one field of otherwise valid blocks; every such change must make
    // decoding fail.
    const std::vector<uint8_t> mode = EncodeDeviceMode(GoldenSettings());
    const std::vector<uint8_t> names = EncodeDeviceNames(GoldenSettings());
    // Writes the value low byte first at the given byte offset. The block is taken by value, so
    // each case patches its own copy.
    auto put16 = [](std::vector<uint8_t> block, size_t at, uint16_t v) {
        block[at] = static_cast<uint8_t>(v);
        block[at + 1] = static_cast<uint8_t>(v >> 8);
        return block;
    };
    auto put32 = [](std::vector<uint8_t> block, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return block;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> mode;
        std::vector<uint8_t> names;
    } cases[] = {
        {"magic", put16(mode, 0, 0x5050), names},
        {"names magic", mode, put16(names, 2, 0x4D44)},
        {"version", put16(mode, 4, 2), names},
        {"names version", mode, put16(names, 4, 0)},
        {"orientation 0", put16(mode, 6, 0), names},
        {"orientation 3", put16(mode, 6, 3), names},
        {"paper width 999", put32(mode, 8, 999), names},
        {"paper height 200001", put32(mode, 12, 200001), names},
        {"paper 2^31", put32(mode, 8, 0x80000000u), names},
        {"margin -1", put32(mode, 16, 0xFFFFFFFFu), names},
        {"margins leave 9.99 mm across", put32(put32(mode, 16, 10000), 24, 10001), names},
        {"margins leave 9.99 mm down", put32(put32(mode, 20, 14000), 28, 14701), names},
        {"resolution 71", put32(mode, 32, 71), names},
        {"resolution 4801", put32(mode, 32, 4801), names},
        {"colour 0", put16(mode, 36, 0), names},
        {"colour 3", put16(mode, 36, 3), names},
        {"copies 0", put16(mode, 38, 0), names},
        {"copies 1000", put16(mode, 38, 1000), names},
        {"duplex 0", put16(mode, 40, 0), names},
        {"duplex 4", put16(mode, 40, 4), names},
        {"count past the end", mode, put16(names, 6, 8)},
        {"control character", mode, put16(names, 19, 0x0958)},
        {"invalid UTF-8", mode, put16(names, 9, 0x42C3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DecodePrinterBlocks(c.mode, c.names).has_value());
    }
    // Just inside: 10 mm left across and down, the extreme resolutions and counts.
    PrinterSettings edge = GoldenSettings();
    // Exactly 10 mm is left each way: 21000 − 10000 − 10000 = 1000 across and 29700 − 14000 −
    // 14700 = 1000 down.
    edge.marginLeft = 10000;
    edge.marginRight = 10000;
    edge.marginTop = 14000;
    edge.marginBottom = 14700;
    edge.copies = 999;
    edge.resolution = 4800;
    // A port of exactly kMaxPrinterTextBytes still decodes; one more byte makes the settings
    // unprintable.
    edge.port = std::string(kMaxPrinterTextBytes, 'p');
    EXPECT_TRUE(DecodePrinterBlocks(EncodeDeviceMode(edge), EncodeDeviceNames(edge)).has_value());
    edge.port += 'p';
    EXPECT_FALSE(IsPrintableSettings(edge));
    // Landscape swaps which side the margins are taken from.
    edge = GoldenSettings();
    // In landscape the across margins are checked against the 29700 side: 29700 − 14000 − 14000 =
    // 1700 stays above 1000, though the 21000 side could not hold them.
    edge.orientation = PrinterSettings::Orientation::Landscape;
    edge.marginLeft = edge.marginRight = 14000;
    EXPECT_TRUE(IsPrintableSettings(edge));

    // Every proper prefix of either block is rejected, the empty block at cut 0 included.
    for (size_t cut = 0; cut < mode.size(); ++cut)
        EXPECT_FALSE(DecodePrinterBlocks({mode.begin(), mode.begin() + cut}, names).has_value()) << cut;
    for (size_t cut = 0; cut < names.size(); ++cut)
        EXPECT_FALSE(DecodePrinterBlocks(mode, {names.begin(), names.begin() + cut}).has_value()) << cut;
    // One extra trailing byte is also rejected, so each block's length must match its layout
    // exactly.
    std::vector<uint8_t> longer = mode;
    longer.push_back(0);
    EXPECT_FALSE(DecodePrinterBlocks(longer, names).has_value());
    longer = names;
    longer.push_back(0);
    EXPECT_FALSE(DecodePrinterBlocks(mode, longer).has_value());
}

TEST_F(PageSetupTest, GoldenRecordInBothByteOrders)
{
    CPageSetup setup;
    setup.SetPrinterSettings(GoldenSettings());
    setup.horizontalAlignment = 2;
    setup.verticalAlignment = 0;
    setup.scale = 250;
    setup.headerFields = {3, 4, 5};
    setup.footerFields = {0, 1, 2};
    setup.SetExtent(Rect32{0, 0, 640, 480});
    const std::string golden = ParseHexListing(std::string(QV_TEST_DATA_DIR) + "/maps/page_setup_v2.hex");
    // The default write format must reproduce the golden record byte for byte.
    EXPECT_EQ(WriteDocument(&setup), golden);

    // Writes the same record in the other byte order. The field run is then located by search, and
    // the printer blocks must follow it unchanged, each after its length prefix.
    const std::string other = WriteDocument(&setup, WriteFormat{2, true});
    // The record's numbers in the other order, the blocks as they are.
    const std::string fields("\x00\x02\x00\x00\x00\x00\x00\xFA\x00\x03\x00\x04\x00\x05", 14);
    const std::string blocks = std::string("\x00\x00\x00\x2A", 4) +
                               std::string(setup.deviceMode.begin(), setup.deviceMode.end()) +
                               std::string("\x00\x00\x00\x1A", 4) +
                               std::string(setup.deviceNames.begin(), setup.deviceNames.end());
    // The run is found by search, so the test does not depend on where the record body starts
    // within the document.
    const size_t body = other.find(fields);
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(other.substr(body + 36, blocks.size()), blocks);
    // Both byte orders must load to the same values, and fromBlocks must report that the settings
    // were decoded from the stored blocks.
    for (const std::string* bytes : {&golden, &other}) {
        Loaded<CPageSetup> read = LoadDocument<CPageSetup>(*bytes);
        ASSERT_EQ(read.error, 0u);
        EXPECT_EQ(read.root->horizontalAlignment, 2);
        EXPECT_EQ(read.root->verticalAlignment, 0);
        EXPECT_EQ(read.root->scale, 250);
        EXPECT_EQ(read.root->headerFields, (std::array<int32_t, 3>{3, 4, 5}));
        EXPECT_EQ(read.root->footerFields, (std::array<int32_t, 3>{0, 1, 2}));
        EXPECT_EQ(read.root->GetExtent(), (Rect32{0, 0, 640, 480}));
        bool fromBlocks = false;
        EXPECT_EQ(read.root->GetPrinterSettings(&fromBlocks), GoldenSettings());
        EXPECT_TRUE(fromBlocks);
    }
}

TEST_F(PageSetupTest, NewRecordAndForeignBlocks)
{
    // No defaults set: no blocks, and the extent is written as four zeros.
    CPageSetup fresh;
    // With no defaults set, a new setup has neither printer blocks nor an extent.
    EXPECT_FALSE(fresh.HasDeviceBlocks());
    EXPECT_FALSE(fresh.HasExtent());
    // The expected body ends with 16 zero bytes for the absent extent, followed by 8 more zero
    // bytes.
    const std::string freshBody = style_test::BodyOf(WriteDocument(&fresh), 1);
    EXPECT_EQ(freshBody, std::string("\x01\x00\x01\x00\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x05\x00\x02\x00\x00\x00\x04\x00", 20) +
                             std::string(16 + 8, '\0'));
    Loaded<CPageSetup> read = LoadDocument<CPageSetup>(WriteDocument(&fresh));
    ASSERT_EQ(read.error, 0u);
    EXPECT_FALSE(read.root->HasDeviceBlocks());
    // After a read the extent is present but empty, where the fresh object had none at all.
    EXPECT_EQ(read.root->GetExtent(), Rect32{}) << "present and empty after a read";

    // Blocks written elsewhere are kept byte for byte; printing starts from the defaults.
    SetDefaultPrinterSettings(OfficeSettings());
    CPageSetup foreign;
    // Patterned bytes that do not follow the layout, so decoding them fails.
    foreign.deviceMode.assign(220, 0);
    foreign.deviceNames.assign(70, 0);
    for (size_t i = 0; i < foreign.deviceMode.size(); ++i)
        foreign.deviceMode[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < foreign.deviceNames.size(); ++i)
        foreign.deviceNames[i] = static_cast<uint8_t>(255 - i);
    read = LoadDocument<CPageSetup>(WriteDocument(&foreign));
    ASSERT_EQ(read.error, 0u);
    // The foreign blocks survive a round trip byte for byte. GetPrinterSettings falls back to the
    // defaults and clears fromBlocks.
    EXPECT_EQ(read.root->deviceMode, foreign.deviceMode);
    EXPECT_EQ(read.root->deviceNames, foreign.deviceNames);
    EXPECT_TRUE(read.root->HasDeviceBlocks());
    bool fromBlocks = true;
    EXPECT_EQ(read.root->GetPrinterSettings(&fromBlocks), OfficeSettings());
    EXPECT_FALSE(fromBlocks);
    // Writing the loaded record again gives the same body, so blocks the code cannot read are
    // still kept on save.
    EXPECT_EQ(style_test::BodyOf(WriteDocument(read.root.get()), 1), style_test::BodyOf(WriteDocument(&foreign), 1));

    // A new page setup owns copies of the default blocks.
    CPageSetup withDefaults;
    // Once defaults are set, a new setup holds their encoded blocks.
    EXPECT_EQ(withDefaults.deviceMode, EncodeDeviceMode(OfficeSettings()));
    EXPECT_EQ(withDefaults.deviceNames, EncodeDeviceNames(OfficeSettings()));
    PrinterSettings unprintable = OfficeSettings();
    unprintable.copies = 0;
    // A copy count of 0 is unprintable, so SetPrinterSettings raises an error and leaves the
    // stored blocks as they were.
    EXPECT_NE(ErrorOf([&] { withDefaults.SetPrinterSettings(unprintable); }), 0u);
    EXPECT_EQ(withDefaults.deviceMode, EncodeDeviceMode(OfficeSettings()));
}

TEST_F(PageSetupTest, UnreadableBlocksAreLoggedOncePerPageSetup)
{
    SetDefaultPrinterSettings(OfficeSettings());
    LogCapture log(LOG_ERRORS);
    CPageSetup first;
    // Patterned mode bytes alongside the default names; the second setup pairs valid mode bytes
    // with three-byte names. Both are unreadable, while ours decodes and none has no blocks to
    // read.
    first.deviceMode.assign(220, 0x5A);
    CPageSetup second;
    second.deviceMode = EncodeDeviceMode(GoldenSettings());
    second.deviceNames.assign(3, 0xFF);
    CPageSetup ours;
    ours.SetPrinterSettings(GoldenSettings());
    CPageSetup none;
    none.deviceMode.clear();
    none.deviceNames.clear();
    // Four setups are read three times each, but only the two unreadable ones log, and each logs
    // once; none falls back without a line.
    for (int i = 0; i < 3; ++i) {
        for (const CPageSetup* setup : {&first, &second, &ours, &none})
            setup->GetPrinterSettings();
    }
    const std::string text = log.Read();
    const std::string line = "CPageSetup: printer blocks not readable, defaults used\n";
    size_t count = 0;
    // Counts each occurrence of the line by searching again from one past the last match.
    for (size_t pos = text.find(line); pos != std::string::npos; pos = text.find(line, pos + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text;
}

TEST_F(PageSetupTest, AnOlderRecordKeepsTheDefaultBlocks)
{
    SetDefaultPrinterSettings(OfficeSettings());
    // An older version-1 record without printer blocks; loading it fills in the default blocks and
    // keeps its other fields as written.
    RawRecord older(CPageSetup::kClassTag, 1, WriteOlderPageSetupRecord);
    Loaded<CPageSetup> read = LoadDocument<CPageSetup>(WriteDocument(&older));
    ASSERT_EQ(read.error, 0u);
    EXPECT_EQ(read.root->verticalAlignment, 2);
    EXPECT_EQ(read.root->scale, 150);
    EXPECT_EQ(read.root->footerFields, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(read.root->GetExtent(), (Rect32{1, 2, 300, 400}));
    EXPECT_EQ(read.root->deviceMode, EncodeDeviceMode(OfficeSettings()));
    EXPECT_EQ(read.root->deviceNames, EncodeDeviceNames(OfficeSettings()));
}

TEST_F(PageSetupTest, ExtentStates)
{
    CPageSetup setup;
    // Absent on a new setup; ResetExtent makes it present and empty.
    EXPECT_FALSE(setup.GetExtent().has_value());
    setup.ResetExtent();
    EXPECT_EQ(setup.GetExtent(), Rect32{});
    // Widening keeps the larger right and bottom values: 640 × 480 then 320 × 900 gives 640 × 900.
    setup.WidenExtent(640, 480);
    EXPECT_EQ(setup.GetExtent(), (Rect32{0, 0, 640, 480}));
    setup.WidenExtent(320, 900);
    EXPECT_EQ(setup.GetExtent(), (Rect32{0, 0, 640, 900}));
}

TEST_F(PageSetupTest, ResolvingAPrinterThatIsGone)
{
    PrinterSettings gone = GoldenSettings();
    gone.printerName = "Gone";
    // A printer missing from the list takes its name and driver from the default settings. Paper
    // and margins come from the stored settings, and the resolution is reset to 0.
    PrinterSettings resolved = ResolvePrinterSettings(gone, {"Office"}, OfficeSettings());
    EXPECT_EQ(resolved.printerName, "Office");
    EXPECT_EQ(resolved.driver, "Office Laser");
    EXPECT_EQ(resolved.paperWidth, gone.paperWidth);
    EXPECT_EQ(resolved.marginLeft, gone.marginLeft);
    EXPECT_EQ(resolved.resolution, 0);
    // With no printers and no default, the name and driver become empty while the orientation is
    // kept.
    resolved = ResolvePrinterSettings(gone, {}, std::nullopt);
    EXPECT_EQ(resolved.printerName, "");
    EXPECT_EQ(resolved.driver, "");
    EXPECT_EQ(resolved.orientation, gone.orientation);
    EXPECT_EQ(resolved.resolution, 0);
    // A printer that is still listed comes back unchanged.
    EXPECT_EQ(ResolvePrinterSettings(gone, {"Gone"}, std::nullopt), gone);
}

TEST_F(PageSetupTest, HeaderAndFooterFieldTexts)
{
    const char* oldTz = std::getenv("TZ");
    std::string savedTz = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Both times are seconds since the epoch; with TZ at UTC the expected texts follow directly
    // from them.
    const time_t now = 1709647629; // 2024-03-05 14:07:09 UTC
    const time_t lastMinute = 946684799; // 1999-12-31 23:59:59 UTC
    const PrintDocument doc{"site.qchk", "/home/u/Sites/a b#c.qchk"};
    PrintInfo info;
    info.currentPage = 2;
    info.maxPage = 3;
    PrintInfo single;
    struct Case {
        PrintDocument doc;
        const PrintInfo* info;
        int32_t kind;
        time_t now;
        std::string text;
    } cases[] = {
        {doc, &info, 0, now, ""},
        {doc, &info, 6, now, ""},
        {doc, &info, -1, now, ""},
        {doc, &info, 65535, now, ""},
        {doc, &info, 1, now, "site.qchk"},
        {{"Acme & Co <b>%d %s %n 100%</b>", ""}, &info, 1, now, "Acme & Co <b>%d %s %n 100%</b>"},
        {{"Home\r\nPage\tX", ""}, &info, 1, now, "Home  Page X"},
        {{"Caf\xE9\x7F", ""}, &info, 1, now, "Caf\xEF\xBF\xBD "},
        {doc, &info, 2, now, "/home/u/Sites/a b#c.qchk"},
        {{"Untitled", ""}, &info, 2, now, ""},
        {doc, &info, 3, now, "05 Mar 2024"},
        {doc, &info, 4, now, "05 Mar 2024, 14:07"},
        {doc, &info, 4, lastMinute, "31 Dec 1999, 23:59"},
        {doc, &info, 5, now, "Page 2 of 3"},
        {doc, &single, 5, now, "Page 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(FormatHeaderFooterField(c.doc, *c.info, c.kind, c.now), c.text);
    }
    // Restores TZ as it was, or removes it if it was unset, then reloads the zone.
    if (oldTz)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(PageSetupTest, ScaleOfThePictureOnPaper)
{
    Picture paper = Picture::Create(16, 16, PictureFormat::Rgb32);
    RgbBuffer pixels = paper.RgbPixels();
    // The window extent stays at the printable 1000 × 1000; only the viewport carries the scale.
    const CanvasRect printable{0, 0, 1000, 1000};
    struct Case {
        const char* what;
        int32_t scale;
        int dpi;
        std::optional<Rect32> extent;
        std::optional<Rect32> picture; // the current map's; none: no current map
        int viewport;
        int32_t result;
    } cases[] = {
        {"fit -1", -1, 600, Rect32{0, 0, 2000, 1000}, std::nullopt, 500, 6},
        {"fit -7", -7, 600, Rect32{0, 0, 2000, 1000}, std::nullopt, 500, 6},
        {"100 %", 100, 600, Rect32{0, 0, 5, 5}, std::nullopt, 7500, 100},
        {"fit the map's picture", -1, 600, std::nullopt, Rect32{0, 0, 500, 250}, 2000, 26},
        {"empty extent", -1, 600, Rect32{}, Rect32{0, 0, 400, 400}, 2500, 33},
        {"inverted extent", -1, 600, Rect32{10, 10, 0, 0}, Rect32{}, 7500, 100},
        {"nothing to fit", -1, 600, std::nullopt, std::nullopt, 7500, 100},
        {"31 at 96 dpi", 31, 96, std::nullopt, std::nullopt, 372, 31},
        {"0", 0, 600, std::nullopt, std::nullopt, 1, 0},
        {"largest", INT32_MAX, 600, std::nullopt, std::nullopt, INT32_MAX, INT32_MAX},
        {"smallest", INT32_MIN, 600, Rect32{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, std::nullopt, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The current map is global state, so it is set for every case and cleared after the loop.
        if (c.picture)
            CSiteMap::SetCurrentMap(std::make_unique<PictureRectMap>(*c.picture));
        else
            CSiteMap::SetCurrentMap(nullptr);
        CPageSetup setup;
        setup.SetExtent(c.extent);
        Canvas canvas(pixels);
        EXPECT_EQ(setup.ScalePrintPicture(c.scale, c.dpi, printable, canvas), c.result);
        CanvasMapping mapping = canvas.GetMapping();
        EXPECT_EQ(mapping.windowExtent.width, 1000);
        EXPECT_EQ(mapping.windowExtent.height, 1000);
        EXPECT_EQ(mapping.viewportExtent.width, c.viewport);
        EXPECT_EQ(mapping.viewportExtent.height, c.viewport);
    }
    CSiteMap::SetCurrentMap(nullptr);
}

TEST_F(PageSetupTest, AlignmentOfThePictureOnPaper)
{
    Picture paper = Picture::Create(16, 16, PictureFormat::Rgb32);
    RgbBuffer pixels = paper.RgbPixels();
    struct Case {
        int32_t horizontal, vertical;
        int right;
        CanvasPoint origin;
    } cases[] = {
        {0, 0, 1000, {20, 100}}, {1, 1, 1000, {270, 450}}, {2, 2, 1000, {520, 800}},
        {3, -1, 1000, {0, 0}},   {1, 0, 2202, {-30, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.horizontal * 10 + c.vertical);
        Canvas canvas(pixels);
        CanvasMapping mapping;
        mapping.windowExtent = {1000, 1000};
        mapping.viewportExtent = {500, 500};
        canvas.SetMapping(mapping);
        CPageSetup::AlignPrintPicture(Rect32{0, 0, c.right, 600}, {20, 100, 1020, 1100}, canvas, c.horizontal,
                                      c.vertical);
        EXPECT_EQ(canvas.GetMapping().viewportOrigin.x, c.origin.x);
        EXPECT_EQ(canvas.GetMapping().viewportOrigin.y, c.origin.y);
        EXPECT_EQ(canvas.GetMapping().viewportExtent.width, 500);
    }
    // Extents at the 32-bit limits do not overflow.
    Canvas canvas(pixels);
    CPageSetup::AlignPrintPicture(Rect32{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 10, 10}, canvas, 2, 1);
    EXPECT_EQ(canvas.GetMapping().viewportOrigin.x, 10 - INT32_MAX);
}

TEST_F(PageSetupTest, TheMappingIsAppliedToDrawing)
{
    // With no current map, only the extent is fitted.
    CSiteMap::SetCurrentMap(nullptr);
    struct Case {
        int32_t scale;
        int32_t alignment;
        CanvasRect covered;
        int32_t result;
    } cases[] = {
        {-1, 1, {0, 50, 400, 250}, 333},
        {100, 2, {280, 240, 400, 300}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Picture paper = Picture::Create(400, 300, PictureFormat::Rgb32);
        RgbBuffer pixels = paper.RgbPixels();
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                pixels.Row(y)[x] = kWhitePixel;
        CPageSetup setup;
        // Fitting 100 × 50 into 400 × 300 scales it by 4 to 400 × 200; centring gives y from 50 to
        // 250. At 100 % the extent covers 120 × 60 pixels, and bottom-right alignment places it at
        // (280, 240).
        setup.SetExtent(Rect32{0, 0, 100, 50});
        {
            Canvas canvas(pixels);
            ASSERT_EQ(canvas.LogicalDpiX(), 96);
            // Save and Restore bracket the mapping changes made for the drawing.
            canvas.Save();
            EXPECT_EQ(setup.ScalePrintPicture(c.scale, canvas.LogicalDpiX(), {0, 0, 400, 300}, canvas), c.result);
            CPageSetup::AlignPrintPicture(*setup.GetExtent(), {0, 0, 400, 300}, canvas, c.alignment, c.alignment);
            canvas.FillRect({0, 0, 100, 50}, 0x000000);
            canvas.Restore();
        }
        int wrong = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                bool inside = x >= c.covered.left && x < c.covered.right && y >= c.covered.top && y < c.covered.bottom;
                // The top byte is masked off. A pixel is wrong when its being black disagrees with
                // its lying inside the covered rectangle.
                wrong += ((pixels.Row(y)[x] & 0xFFFFFF) == 0) != inside;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
