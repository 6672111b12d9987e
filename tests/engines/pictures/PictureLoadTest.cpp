// Loading picture files: sizes, formats, GIF features read through giflib, and outside input
// that must give a clear error.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QColor>
#include <QImage>

#include "support/PictureTestUtil.h"
#include "engines/pictures/GifEncoder.h"
#include "engines/pictures/PictureLoad.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace {

QImage SolidImage(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A GIF made with giflib's own writer.
struct GifFixture {
    // The screen size and the global table; an empty table writes no global table.
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<GifColorType> globalTable;
    struct Frame {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        bool interlaced = false;
        std::vector<GifColorType> localTable;
        // -1 writes no graphics control extension for the frame.
        int transparent = -1;
        // Gives the pixel index for each x and real row, whatever order the rows are written in.
        std::function<uint8_t(int x, int y)> index;
    };
    std::vector<Frame> frames;

    Bytes Write() const
    {
        Bytes bytes;
        int error = 0;
        // The lambda has no captures, so it converts to the plain function pointer EGifOpen takes;
        // the output vector comes through UserData, and returning the full length reports every
        // byte written.
        auto write = [](GifFileType* gif, const GifByteType* data, int length) {
            auto* out = static_cast<Bytes*>(gif->UserData);
            out->insert(out->end(), data, data + length);
            return length;
        };
        GifFileType* gif = EGifOpen(&bytes, write, &error);
        // Marks the file as GIF89a, the version the graphics control extension belongs to.
        EGifSetGifVersion(gif, true);
        ColorMapObject* global = MakeMap(globalTable);
        // Colour resolution 8 and background 0; a null map means no global table.
        EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
        for (const Frame& frame : frames) {
            if (frame.transparent >= 0) {
                GraphicsControlBlock control{};
                control.TransparentColor = frame.transparent;
                GifByteType extension[4];
                const size_t length = EGifGCBToExtension(&control, extension);
                EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
            }
            ColorMapObject* local = MakeMap(frame.localTable);
            EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
            std::vector<GifPixelType> line(static_cast<size_t>(frame.width));
            // Rows go to EGifPutLine in file order, while the index callback still receives each
            // row's screen position.
            for (int row : RowOrder(frame.height, frame.interlaced)) {
                for (int x = 0; x < frame.width; ++x)
                    line[static_cast<size_t>(x)] = frame.index(x, row);
                EGifPutLine(gif, line.data(), frame.width);
            }
            if (local)
                GifFreeMapObject(local);
        }
        EGifCloseFile(gif, &error);
        if (global)
            GifFreeMapObject(global);
        return bytes;
    }

private:
    // GIF tables hold a power-of-two count of at least two, so the table is padded with zero
    // entries, for example 3 colours become 4 and 1 becomes 2; an empty table gives null.
    static ColorMapObject* MakeMap(const std::vector<GifColorType>& table)
    {
        if (table.empty())
            return nullptr;
        int size = 2;
        while (size < static_cast<int>(table.size()))
            size *= 2;
        std::vector<GifColorType> padded = table;
        padded.resize(static_cast<size_t>(size));
        return GifMakeMapObject(size, padded.data());
    }

    static std::vector<int> RowOrder(int height, bool interlaced)
    {
        std::vector<int> order;
        if (!interlaced) {
            for (int y = 0; y < height; ++y)
                order.push_back(y);
            return order;
        }
        // The four interlace passes: for height 19 that is 0, 8, 16, then 4, 12, then 2, 6, 10,
        // 14, 18, then the odd rows 1 to 17.
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < height; y += step)
                order.push_back(y);
        return order;
    }
};

// Red, the green that is fixed entry 128, blue and black.
const std::vector<GifColorType> kTable = {{0xFF, 0x00, 0x00}, {0x00, 0x99, 0x33}, {0x00, 0x00, 0xFF}, {0, 0, 0}};

uint32_t LoadErrorCode(const Bytes& bytes, int maxWidth = 0, int maxHeight = 0)
{
    CErrorHolder error;
    CReadError* read = ExpectError<CReadError>(error, [&] { LoadPictureFromMemory(bytes, maxWidth, maxHeight); });
    // Returns 0 when no read error was raised, so the caller's comparison with an expected code
    // fails instead of crashing.
    return read ? read->GetCode() : 0;
}

// The CRC of PNG chunks.
uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

long PeakRssKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is the peak resident size in kilobytes, and it never goes down.
    return usage.ru_maxrss;
}

} // namespace

TEST(PictureLoadTest, ShrinksByAWholeFactorToFitTheMaximums)
{
    const struct {
        // The factor is the smallest whole number that makes both sides fit: 605 / 60 rounds up to
        // 11, giving 55 x 27; for 1 x 900, 900 / 44 rounds up to 21, giving 42 rows, with the
        // width held at 1; a zero maximum turns off shrinking.
        int width, height, maxWidth, maxHeight, expectedWidth, expectedHeight;
    } cases[] = {
        {600, 300, 60, 44, 60, 30},  {605, 300, 60, 44, 55, 27},  {30, 20, 60, 44, 30, 20},
        {600, 300, 0, 44, 600, 300}, {600, 300, 60, 0, 600, 300}, {1, 900, 60, 44, 1, 42},
    };
    for (const auto& c : cases) {
        const Bytes png = WriteWithQt(SolidImage(c.width, c.height, qRgb(0, 0x99, 0x33)), "png");
        Picture picture = LoadPictureFromMemory(png, c.maxWidth, c.maxHeight);
        EXPECT_EQ(picture.Format(), PictureFormat::Indexed217);
        EXPECT_EQ(picture.Width(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(picture.Height(), c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ(PixelsOf(picture), std::vector<uint32_t>(picture.Width() * picture.Height(), 128));
    }
}

TEST(PictureLoadTest, FormatsReadThroughQt)
{
    const struct {
        const char* format;
        QRgb colour;
        uint8_t index;
    } cases[] = {{"bmp", qRgb(0xDD, 0x22, 0x22), 201},
                 {"jpeg", qRgb(0x00, 0x66, 0x00), 142},
                 {"ico", qRgb(0xFF, 0xAA, 0x22), 189},
                 {"png", qRgb(0x33, 0x66, 0xCC), 69}};
    for (const auto& c : cases) {
        // Each solid colour is one the colour-table tests already map to a known index.
        Picture picture = LoadPictureFromMemory(WriteWithQt(SolidImage(16, 16, c.colour), c.format, 100), 0, 0);
        EXPECT_EQ(PixelsOf(picture), std::vector<uint32_t>(256, c.index)) << c.format;
    }

    // Transparent pixels lie over white; half-transparent ones are blended with it.
    QImage alpha = SolidImage(4, 1, qRgba(0, 0, 0, 0), QImage::Format_ARGB32);
    // Black at alpha 128 over white gives 255 x 127 / 255 = 127 per channel, so 0x7F7F7F.
    alpha.setPixel(1, 0, qRgba(0, 0, 0, 128));
    alpha.setPixel(2, 0, qRgba(0xCC, 0x33, 0x66, 255));
    TempDir dir;
    const std::string path = dir / "alpha.png";
    std::ofstream(path, std::ios::binary) << AsString(WriteWithQt(alpha, "png"));
    Picture indexed = LoadPictureFile(path, 0, 0);
    EXPECT_EQ(PixelsOf(indexed), (std::vector<uint32_t>{kWhiteIndex, NearestFixedIndex(0x7F7F7F), 5, kWhiteIndex}));
    // Loaded as RGB, the same file keeps the blended colours instead of table indexes.
    Picture rgb = LoadPictureRgb(path);
    EXPECT_EQ(rgb.Format(), PictureFormat::Rgb32);
    EXPECT_EQ(ColoursOf(rgb), (std::vector<uint32_t>{0xFFFFFF, 0x7F7F7F, 0xCC3366, 0xFFFFFF}));

    CBitmapFile file;
    file.Load(path, 0, 0);
    ASSERT_NE(file.GetPicture(), nullptr);
    // TakePicture moves the picture out, after which the file object holds none.
    Picture taken = file.TakePicture();
    EXPECT_EQ(PixelsOf(taken), PixelsOf(indexed));
    EXPECT_EQ(file.GetPicture(), nullptr);
}

TEST(PictureLoadTest, GifFeatures)
{
    auto rows = [](int x, int y) { return static_cast<uint8_t>((x + y * 3) % 3); };
    GifFixture interlaced{10, 19, kTable, {{0, 0, 10, 19, true, {}, -1, rows}}};
    // The loader must put the interlaced rows back in screen order; red, green and blue map to
    // fixed entries 206, 128 and 72.
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(interlaced.Write(), 0, 0)),
              PixelsOf(IndexedPicture(10, 19, [&](int x, int y) {
                  return std::array<uint8_t, 3>{206, 128, 72}[rows(x, y)];
              })));

    GifFixture local{2, 1, kTable, {{0, 0, 2, 1, false, {{0xFF, 0xFF, 0x00}, {0x66, 0x00, 0x00}}, -1, [](int x, int) {
                                         return static_cast<uint8_t>(x);
                                     }}}};
    // A frame's own table takes the place of the global one: yellow gives 175 and 0x660000 gives
    // 203.
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(local.Write(), 0, 0)), (std::vector<uint32_t>{175, 203}));

    // A 2 x 2 image at (1, 1) of a 4 x 3 screen; index 2 is transparent.
    GifFixture offset{4, 3, kTable, {{1, 1, 2, 2, false, {}, 2, [](int x, int y) {
                                          return std::array<uint8_t, 4>{1, 2, 3, 3}[y * 2 + x];
                                      }}}};
    // The screen area outside the image and the transparent pixel come out white (210); of the 2 x
    // 2 image, index 1 gives green 128 and the two index 3 pixels give black 215.
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(offset.Write(), 0, 0)),
              (std::vector<uint32_t>{210, 210, 210, 210, 210, 128, 210, 210, 210, 215, 215, 210}));

    // An image running off the screen is clipped.
    GifFixture clipped{2, 2, kTable, {{1, 1, 3, 3, false, {}, -1, [](int, int) { return uint8_t{0}; }}}};
    // Only the image pixel at (1, 1) falls on the screen, so one red 206 and three white.
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(clipped.Write(), 0, 0)), (std::vector<uint32_t>{210, 210, 210, 206}));

    // A table of two colours under 2-bit codes: indexes 2 and 3 lie beyond it.
    Bytes beyond;
    {
        // The colours are COLORREF values: index 1 is green 0x009933 (entry 128) and index 0 is
        // red (206), while indexes 2 and 3 have no colour and read as black 215.
        VectorSink sink(beyond);
        GifEncoder encoder;
        const uint32_t colours[] = {0x0000FF, 0x339900};
        const uint8_t pixels[] = {1, 3, 2, 0};
        encoder.GifCreate(colours, sink, 4, 1);
        encoder.GifCompressImage(GifImageView{pixels, 4, 1, 4});
        encoder.GifClose();
    }
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(beyond, 0, 0)), (std::vector<uint32_t>{128, 215, 215, 206}));

    GifFixture twoFrames{1,
                         1,
                         kTable,
                         {{0, 0, 1, 1, false, {}, -1, [](int, int) { return uint8_t{1}; }},
                          {0, 0, 1, 1, false, {}, -1, [](int, int) { return uint8_t{2}; }}}};
    // Only the first frame is shown, so the second frame's blue never appears.
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(twoFrames.Write(), 0, 0)), std::vector<uint32_t>{128});
}

TEST(PictureLoadTest, ClaimedSizesBeyondTheLimits)
{
    GifFixture wideScreen{20000, 1, kTable, {{0, 0, 1, 1, false, {}, -1, [](int, int) { return uint8_t{0}; }}}};
    Bytes hugeImage =
        GifFixture{1, 1, kTable, {{0, 0, 1, 1, false, {}, -1, [](int, int) { return uint8_t{0}; }}}}.Write();
    // The image descriptor follows the screen descriptor and the 4-entry table: claim 65,535 x 65,535.
    const size_t descriptor = 13 + 4 * 3;
    // After the 13-byte header comes the 12-byte table and no control extension, so the 0x2C
    // descriptor is at 25; its bytes 5 to 8 are the width and height.
    ASSERT_EQ(hugeImage[descriptor], 0x2C);
    for (size_t i = descriptor + 5; i < descriptor + 9; ++i)
        hugeImage[i] = 0xFF;
    Bytes hugePng = WriteWithQt(SolidImage(1, 1, qRgb(0, 0, 0)), "png");
    // 0x1388 is 5,000; after the 8-byte signature, the length and the IHDR type, the width and
    // height start at 16.
    const uint8_t size5000[] = {0x00, 0x00, 0x13, 0x88, 0x00, 0x00, 0x13, 0x88};
    std::copy(std::begin(size5000), std::end(size5000), hugePng.begin() + 16); // IHDR width and height
    // The CRC covers the chunk type and its 13 data bytes, offsets 12 to 28, and is stored
    // big-endian at 29.
    const uint32_t crc = Crc32(Bytes(hugePng.begin() + 12, hugePng.begin() + 29));
    for (int i = 0; i < 4; ++i)
        hugePng[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    const long before = PeakRssKilobytes();
    for (const Bytes& bytes : {wideScreen.Write(), hugeImage, hugePng})
        EXPECT_EQ(LoadErrorCode(bytes), 0xE0003u);
    // All three must be refused before pixel memory is taken: 5,000 x 5,000 at 4 bytes is about 95
    // MiB, well over the 32 MiB allowed growth.
    EXPECT_LT(PeakRssKilobytes() - before, 32 * 1024);
}

TEST(PictureLoadTest, DamagedAndForeignFiles)
{
    ScopedErrorLog log;
    const Bytes golden = AsBytes(ReadFileBytes(QV_TEST_DATA_DIR "/pictures/golden_1x1.gif"));
    ASSERT_EQ(golden.size(), 812u);
    // Every truncation of the golden file, from empty to one byte short, must give the same
    // damaged-file code; the whole file then still loads as index 5.
    for (size_t length = 0; length < golden.size(); ++length)
        ASSERT_EQ(LoadErrorCode(Bytes(golden.begin(), golden.begin() + static_cast<ptrdiff_t>(length))), 0xE000Du)
            << length;
    EXPECT_EQ(PixelsOf(LoadPictureFromMemory(golden, 0, 0)), std::vector<uint32_t>{5});
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" "
                            "height=\"4\" fill=\"red\"/></svg>";
    const std::string xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
    Bytes noTable = golden;
    // Byte 10 is the screen flags; clearing it drops the global table flag, and the erase removes
    // the 768 table bytes so the control extension follows the header.
    noTable[10] = 0x00; // no global table, and no local one
    noTable.erase(noTable.begin() + 13, noTable.begin() + 781);
    for (const Bytes& bytes : {AsBytes(""), AsBytes("this is text, named .gif"), AsBytes(svg), AsBytes(xpm), noTable})
        EXPECT_EQ(LoadErrorCode(bytes), 0xE000Du) << AsString(bytes).substr(0, 20);
    EXPECT_NE(log.Text().find("CBitmapFile::Load failed hr=e000d\n"), std::string::npos);

    TempDir dir;
    const std::string named = dir.Write("text.gif", "GIF-like name, text inside");
    CErrorHolder error;
    // A .gif name does not help: the content decides, and text gives the damaged-file code.
    CReadError* text = ExpectError<CReadError>(error, [&] { CBitmapFile().Load(named, 60, 44); });
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetCode(), 0xE000Du);
    CReadError* missing = ExpectError<CReadError>(error, [&] { CBitmapFile().Load(dir / "missing.gif", 60, 44); });
    ASSERT_NE(missing, nullptr);
    // A missing file reports code 2 and keeps the path in the error.
    EXPECT_EQ(missing->GetCode(), 2u);
    EXPECT_EQ(missing->GetFileName(), dir / "missing.gif");
    EXPECT_NE(log.Text().find("CBitmapFile::Load failed err=2\n"), std::string::npos);
}

TEST(PictureLoadTest, FilesOverTheSizeCapAreNotRead)
{
    TempDir dir;
    const std::string path = dir / "big.gif";
    {
        std::ofstream out(path, std::ios::binary);
        out << "GIF89a";
    }
    // The file is only a GIF header followed by zeros, so refusing it with the same code as the
    // oversize claims shows that the size is checked before decoding.
    std::filesystem::resize_file(path, kMaxPictureFileBytes + 1);
    CErrorHolder error;
    CReadError* read = ExpectError<CReadError>(error, [&] { LoadPictureFile(path, 0, 0); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCode(), 0xE0003u);
}

TEST(PictureLoadTest, ProbeReportsWhatTheDecodeSaw)
{
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(0xFF, 0, 0)});
    indexed.fill(1);
    QImage mono(9, 2, QImage::Format_Mono);
    mono.fill(0);
    QImage alpha = SolidImage(4, 4, qRgba(1, 2, 3, 0x80), QImage::Format_ARGB32);
    auto index = [](int, int) { return static_cast<uint8_t>(1); };
    const struct {
        const char* name;
        Bytes bytes;
        PictureProbe expected;
    } cases[] = {
        {"GIF with a transparent index", GifFixture{7, 6, kTable, {{1, 1, 3, 2, false, {}, 0, index}}}.Write(),
         {7, 6, true, true, true}},
        {"GIF whose second image is transparent",
         GifFixture{7, 6, kTable, {{0, 0, 3, 2, false, {}, -1, index}, {0, 0, 3, 2, false, {}, 1, index}}}.Write(),
         {7, 6, true, true, false}},
        {"8-bit BMP", WriteWithQt(indexed, "bmp"), {5, 3, false, true, false}},
        {"1-bit BMP", WriteWithQt(mono, "bmp"), {9, 2, false, true, false}},
        {"24-bit BMP", WriteWithQt(SolidImage(6, 2, qRgb(1, 2, 3)), "bmp"), {6, 2, false, false, false}},
        {"JPEG", WriteWithQt(SolidImage(8, 8, qRgb(1, 2, 3)), "jpeg"), {8, 8, false, false, false}},
        {"PNG with alpha", WriteWithQt(alpha, "png"), {4, 4, false, false, true}},
        {"icon", WriteWithQt(alpha, "ico"), {4, 4, false, false, true}},
    };
    TempDir dir;
    // Every case rewrites the same extension-less file, so the probe has to go by content, not
    // name.
    for (const auto& c : cases) {
        const std::string path = dir.Write("probe", AsString(c.bytes));
        const PictureProbe probe = ProbePictureFile(path);
        // The probe gives the screen size, not the image size (7 x 6, not 3 x 2); a GIF counts as
        // transparent only when the first image has a transparent index; 8-bit and 1-bit BMPs
        // report a palette, and alpha PNGs and icons report transparency without one.
        EXPECT_EQ(std::tie(probe.width, probe.height, probe.gif, probe.palette, probe.transparent),
                  std::tie(c.expected.width, c.expected.height, c.expected.gif, c.expected.palette,
                           c.expected.transparent))
            << c.name;
    }

    // Refusals are the loader's: a missing file, damage, a size beyond the limits.
    CErrorHolder error;
    ExpectError<CReadError>(error, [&] { ProbePictureFile(dir / "missing.gif"); });
    const std::string text = dir.Write("text.png", "not a picture");
    CErrorHolder corrupt;
    // Text under a .png name is refused with the same code the loader gives for damage.
    CReadError* read = ExpectError<CReadError>(corrupt, [&] { ProbePictureFile(text); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCode(), 0xE000Du);
}
