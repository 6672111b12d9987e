// The canvas on pictures and other paint devices: shapes, pens, pictures, mapping and text.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>
#include <thread>

#include "engines/pictures/FixedColours.h"
#include "engines/pictures/Picture.h"
#include "engines/pictures/PictureConvert.h"
#include "platform/gfx/Canvas.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhiteRef = 0xFFFFFF;
// Every font here uses one face, so measures taken on different canvases and threads are
// comparable.
const char* const kFace = "DejaVu Sans";

// For example, Font(13) gives height -13 and weight 400 in kFace.
FontDesc Font(int pixels, int weight = 400)
{
    FontDesc font;
    font.height = -pixels;
    font.weight = weight;
    font.face = kFace;
    return font;
}

// right and bottom start at -1, so Any() stays false until a pixel is found. left and top start at
// INT32_MAX, so the first min takes that pixel.
struct Ink {
    int left = INT32_MAX;
    int top = INT32_MAX;
    int right = -1; // just outside
    int bottom = -1;
    bool Any() const { return right >= 0; }
};

// The bounds of every pixel that is not white.
Ink InkOf(const Picture& picture)
{
    // Right and bottom are exclusive. A single inked pixel at (3, 4) gives bounds 3, 4, 4, 5.
    Ink ink;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if ((picture.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
    return ink;
}

// A fresh Rgb32 picture reads back as white, which InkOf and the line checks below rely on.
Picture White(int width, int height)
{
    return Picture::Create(width, height, PictureFormat::Rgb32);
}

// Draws text into a white picture with the font.
Picture DrawnText(const FontDesc& font, CanvasRect rect, const std::string& text, unsigned flags, int width = 200,
                  int height = 60)
{
    Picture picture = White(width, height);
    Canvas canvas(picture.RgbPixels());
    canvas.SetFont(font);
    // A transparent background means only the glyph pixels change, so InkOf measures just the
    // text.
    canvas.SetBkMode(BackgroundMode::Transparent);
    canvas.DrawText(rect, text, flags);
    return picture;
}

} // namespace

TEST(CanvasTest, PolygonInFixedColoursHasOnlyItsThreeColours)
{
    Picture picture = White(40, 30);
    {
        Canvas canvas(picture.RgbPixels());
        canvas.SetPen(PenStyle::Solid, kBlack);
        canvas.SetBrush(0x3BB000); // 00B03B
        const CanvasPoint points[] = {{5, 5}, {30, 8}, {25, 25}, {8, 20}};
        canvas.Polygon(points);
    }
    // The interior pixel (17, 15) maps to index 128, the outlined vertex (5, 5) to 215, and the
    // untouched corner (1, 1) to 210. The set must hold exactly these three, so no blended colour
    // appears along the edges.
    Picture indexed = ConvertToFixedColours(picture);
    std::set<int> seen;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            seen.insert(indexed.Row(y)[x]);
    EXPECT_EQ(seen, (std::set<int>{128, 210, 215}));
    EXPECT_EQ(indexed.Row(15)[17], 128);
    EXPECT_EQ(indexed.Row(5)[5], 215);
    EXPECT_EQ(indexed.Row(1)[1], 210);
}

TEST(CanvasTest, LinesLeaveOutTheirEndPoint)
{
    Picture picture = White(40, 20);
    {
        Canvas canvas(picture.RgbPixels());
        canvas.SetPen(PenStyle::Solid, kBlack);
        canvas.MoveTo(0, 5);
        canvas.LineTo(10, 5);
        canvas.MoveTo(3, 10);
        canvas.LineTo(3, 7);
        canvas.MoveTo(20, 3);
        canvas.LineTo(14, 3);
        canvas.SetPen(PenStyle::Dotted, kBlack);
        canvas.SetBkMode(BackgroundMode::Transparent);
        canvas.MoveTo(0, 15);
        canvas.LineTo(30, 15);
    }
    // A line from x 0 to x 10 covers x 0 to 9, leaving x 10 and 11 white.
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(picture.PixelAt(x, 5) & 0xFFFFFF, x < 10 ? 0u : 0xFFFFFFu) << x;
    // The upward line from y 10 to y 7 covers y 10, 9 and 8, but not 7.
    EXPECT_EQ(picture.PixelAt(3, 10) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.PixelAt(3, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(picture.PixelAt(3, 7) & 0xFFFFFF, 0xFFFFFFu);
    std::string leftwards;
    // The leftward line from x 20 to x 14 covers x 20 down to 15. Over x 13 to 21 that reads two
    // blanks, six marks, then one blank.
    for (int x = 13; x < 22; ++x)
        leftwards += (picture.PixelAt(x, 3) & 0xFFFFFF) == 0 ? '#' : '.';
    EXPECT_EQ(leftwards, "..######.");
    std::string dots;
    // The dotted pen draws runs of three on and three off. With a transparent background the gaps
    // stay white.
    for (int x = 0; x < 30; ++x)
        dots += (picture.PixelAt(x, 15) & 0xFFFFFF) == 0 ? '#' : '.';
    EXPECT_EQ(dots, "###...###...###...###...###...");
}

TEST(CanvasTest, DrawPictureSamplesNearestPixels)
{
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    Picture source = White(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            source.RgbRow(y)[x] = 0xFF000000u | colours[(x / 7 + y / 5) % 4];
    Picture target = White(120, 80);
    {
        Canvas canvas(target.RgbPixels());
        // A 300 by 200 source is drawn into 100 by 66 pixels. Nearest sampling copies exact source
        // colours, so only the four stripe colours may appear, and no ink may fall outside the
        // rectangle.
        canvas.DrawPicture({10, 5, 110, 71}, source.View());
    }
    std::set<uint32_t> seen;
    for (int y = 5; y < 71; ++y)
        for (int x = 10; x < 110; ++x)
            seen.insert(target.PixelAt(x, y) & 0xFFFFFF);
    EXPECT_EQ(seen, std::set<uint32_t>(std::begin(colours), std::end(colours)));
    const Ink ink = InkOf(target);
    EXPECT_EQ(std::vector<int>({ink.left, ink.top, ink.right, ink.bottom}), std::vector<int>({10, 5, 110, 71}));
}

TEST(CanvasTest, CopyNonWhiteUnderAMappingFillsOneUnitCells)
{
    Picture icon = White(3, 2);
    icon.RgbRow(0)[1] = 0xFF990033;
    // This pixel is nearly white but not exactly white, so it must still be copied. Only exact
    // white is skipped.
    icon.RgbRow(1)[2] = 0xFFFEFFFF;
    Picture target = Picture::Create(20, 20, PictureFormat::Rgb32);
    {
        Canvas canvas(target.RgbPixels());
        // The colour is given in the reverse byte order of the pixels, so it reads back as
        // 0xFF0000.
        canvas.FillRect({0, 0, 20, 20}, 0x0000FF); // red
        // Under this mapping each unit covers 2 by 2 pixels. Icon pixel (1, 0) placed at (1, 1)
        // lands on unit (2, 1), which is pixels x 4–5 and y 2–3. Icon pixel (2, 1) lands on unit
        // (3, 2), which is pixels x 6–7 and y 4–5.
        canvas.SetMapping({{0, 0}, {1, 1}, {0, 0}, {2, 2}});
        EXPECT_FALSE(canvas.IsPixelUnits());
        canvas.CopyNonWhite(1, 1, 3, 2, icon.View());
    }
    // Every other pixel in the 10 by 8 corner stays red, because white icon pixels are skipped.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            uint32_t expected = 0xFF0000;
            if (x / 2 == 2 && y / 2 == 1)
                expected = 0x990033;
            else if (x / 2 == 3 && y / 2 == 2)
                expected = 0xFEFFFF;
            ASSERT_EQ(target.PixelAt(x, y) & 0xFFFFFF, expected) << x << ", " << y;
        }
    }
}

TEST(CanvasTest, SaveRestoreAndDeviceFacts)
{
    Picture picture = White(10, 10);
    Canvas canvas(picture.RgbPixels());
    // A canvas on a picture reports 96 dpi.
    EXPECT_EQ(canvas.LogicalDpiY(), 96);
    EXPECT_TRUE(canvas.IsPixelUnits());
    canvas.Save();
    canvas.SetMapping({{0, 0}, {1000, 1000}, {0, 0}, {300, 300}});
    EXPECT_FALSE(canvas.IsPixelUnits());
    // Restore must undo the mapping set after Save and bring back pixel units.
    canvas.Restore();
    EXPECT_TRUE(canvas.IsPixelUnits());

    QImage printer(50, 50, QImage::Format_RGB32);
    // 11,811 dots per metre is about 300 per inch (11,811 × 0.0254 ≈ 300).
    printer.setDotsPerMeterX(11811);
    printer.setDotsPerMeterY(11811);
    EXPECT_EQ(Canvas(printer).LogicalDpiY(), 300);
}

TEST(CanvasTest, FontSizesWeightsAndDevices)
{
    Picture picture = White(10, 10);
    Canvas canvas(picture.RgbPixels());
    canvas.SetFont(Font(13));
    const FontMetrics small = canvas.GetFontMetrics();
    const CanvasSize smallExtent = canvas.GetTextExtent("Quorvale map");
    canvas.SetFont(Font(26));
    const FontMetrics large = canvas.GetFontMetrics();
    // The font height is exactly ascent plus descent. Doubling the pixel size may be off by 2
    // through rounding.
    EXPECT_EQ(small.height, small.ascent + small.descent);
    EXPECT_NEAR(large.height, 2 * small.height, 2);
    canvas.SetFont(Font(13, 700));
    EXPECT_GT(canvas.GetTextExtent("Quorvale map").width, smallExtent.width);

    QImage printer(50, 50, QImage::Format_RGB32);
    printer.setDotsPerMeterX(11811);
    printer.setDotsPerMeterY(11811);
    Canvas onPrinter(printer);
    onPrinter.SetFont(Font(13));
    const CanvasSize printed = onPrinter.GetTextExtent("Quorvale map");
    // The same FontDesc measures the same on the 300 dpi image as on the 96 dpi picture, so text
    // sizes do not scale with the device's dpi.
    EXPECT_EQ(printed.width, smallExtent.width);
    EXPECT_EQ(printed.height, smallExtent.height);

    // Any face resolves to some font; sizes are clamped.
    FontDesc unknown = Font(13);
    // This face name, with non-ASCII bytes, names no installed font but must still resolve to a
    // usable one.
    unknown.face = "No Such Font \xC3\xA9";
    canvas.SetFont(unknown);
    EXPECT_GT(canvas.GetTextExtent("abc").width, 0);
    // An oversized height is clamped to at most 1500, and a zero height still gives a height of at
    // least 1.
    canvas.SetFont(Font(50000));
    EXPECT_LE(canvas.GetFontMetrics().height, 1500);
    canvas.SetFont(Font(0));
    EXPECT_GE(canvas.GetFontMetrics().height, 1);
}

TEST(CanvasTest, EndEllipsisCutsToTheRectangle)
{
    const std::string text = "A long page title for the map";
    Picture probe = White(10, 10);
    Canvas measure(probe.RgbPixels());
    measure.SetFont(Font(13));
    const int full = measure.GetTextExtent(text).width;
    // Half the full width forces the single line to be cut.
    const CanvasRect rect{10, 10, 10 + full / 2, 40};
    const std::vector<std::string> lines = measure.GetTextLines(rect, text, TextSingleLine | TextEndEllipsis);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("...")) << lines[0];
    // The cut line, ellipsis included, must fit the rectangle's width.
    EXPECT_LE(measure.GetTextExtent(lines[0]).width, rect.Width());

    const Ink ink = InkOf(DrawnText(Font(13), rect, text, TextSingleLine | TextEndEllipsis | TextNoPrefix));
    ASSERT_TRUE(ink.Any());
    EXPECT_GE(ink.left, rect.left);
    EXPECT_LE(ink.right, rect.right);
    EXPECT_GE(ink.top, rect.top);
    EXPECT_LE(ink.bottom, rect.bottom);
}

TEST(CanvasTest, CalcRectWithWordBreak)
{
    Picture probe = White(10, 10);
    Canvas canvas(probe.RgbPixels());
    canvas.SetFont(Font(13));
    const int lineHeight = canvas.GetFontMetrics().height;
    // Using the widest word as the width makes each of the three words a line of its own.
    const int width = canvas.GetTextExtent("three").width;

    CanvasRect rect{5, 7, 5 + width, 8};
    // With TextCalcRect the return is the text height. Only the right and bottom edges move, so 3
    // lines give bottom 7 + 3 × lineHeight.
    EXPECT_EQ(canvas.DrawText(rect, "one two three", TextCalcRect | TextWordBreak), 3 * lineHeight);
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 7);
    EXPECT_EQ(rect.bottom, 7 + 3 * lineHeight);
    EXPECT_LE(rect.Width(), width);
    EXPECT_EQ(canvas.GetTextLines(rect, "one two three", TextWordBreak),
              (std::vector<std::string>{"one", "two", "three"}));

    // A word wider than the rectangle: cut to it with the ellipsis, else the width grows to it.
    const std::string word = "Supercalifragilistic";
    const int wordWidth = canvas.GetTextExtent(word).width;
    // With the ellipsis, the long word is cut to fit half its width, leaving two lines: "a" and
    // the cut word.
    CanvasRect cut{0, 0, wordWidth / 2, 0};
    canvas.DrawText(cut, "a " + word, TextCalcRect | TextWordBreak | TextEndEllipsis);
    EXPECT_LE(cut.Width(), wordWidth / 2);
    EXPECT_EQ(cut.Height(), 2 * lineHeight);
    // Without the ellipsis, the rectangle widens to the word's full width instead.
    CanvasRect grown{0, 0, wordWidth / 2, 0};
    canvas.DrawText(grown, "a " + word, TextCalcRect | TextWordBreak);
    EXPECT_EQ(grown.Width(), wordWidth);

    // Line ends break lines without word breaking too.
    CanvasRect lines{0, 0, 500, 0};
    // Both "\r\n" and "\n" start a new line, giving three lines. TextSingleLine keeps everything
    // on one line.
    EXPECT_EQ(canvas.DrawText(lines, "one\r\ntwo\nthree", TextCalcRect), 3 * lineHeight);
    CanvasRect single{0, 0, 500, 0};
    EXPECT_EQ(canvas.DrawText(single, "one\r\ntwo\nthree", TextCalcRect | TextSingleLine), lineHeight);
}

TEST(CanvasTest, Alignment)
{
    const CanvasRect rect{20, 10, 180, 40};
    Picture probe = White(10, 10);
    Canvas canvas(probe.RgbPixels());
    canvas.SetFont(Font(13));
    const Ink left = InkOf(DrawnText(Font(13), rect, "Centre", TextSingleLine));
    const Ink centred = InkOf(DrawnText(Font(13), rect, "Centre", TextSingleLine | TextCenter | TextVCenter));
    const Ink right = InkOf(DrawnText(Font(13), rect, "Centre", TextSingleLine | TextRight));
    ASSERT_TRUE(left.Any() && centred.Any() && right.Any());
    // The allowed difference grows with the left-aligned text's own gap from the rectangle's edge,
    // counted twice because both sides include glyph bearings.
    EXPECT_NEAR(centred.left - rect.left, rect.right - centred.right, 2 + (left.left - rect.left) * 2);
    EXPECT_NEAR((centred.top + centred.bottom) / 2.0, (rect.top + rect.bottom) / 2.0, 3);
    EXPECT_NEAR(right.right, rect.right, 2);
    // Alignment only shifts the text, so its inked width is the same either way.
    EXPECT_EQ(right.right - right.left, left.right - left.left);
}

TEST(CanvasTest, TextOnAWorkerThreadIsTheSame)
{
    const std::string text = "Worker text 123";
    Picture here = DrawnText(Font(15), {0, 0, 200, 60}, text, TextWordBreak);
    Picture there;
    // Drawing the same text on a worker thread must give identical pixels, checked one by one.
    std::thread worker([&] { there = DrawnText(Font(15), {0, 0, 200, 60}, text, TextWordBreak); });
    worker.join();
    ASSERT_TRUE(InkOf(here).Any());
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(here.PixelAt(x, y), there.PixelAt(x, y)) << x << ", " << y;
}

TEST(CanvasTest, HostileTextStaysInTheRectangle)
{
    const CanvasRect rect{30, 10, 120, 35};
    const std::string texts[] = {
        "bad \xFF\xFE utf-8 \xC3",
        std::string("control \x01\x02\t\x1B chars"),
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D right to left text",
        "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81 combining marks everywhere e\xCC\x81\xCC\x81",
        std::string(20000, 'W'),
        std::string(5000, ' ') + "x",
        "",
    };
    // Each text under each of the three flag sets must keep any ink inside rect.
    for (const std::string& text : texts) {
        for (unsigned flags :
             {TextWordBreak | TextEndEllipsis, TextSingleLine | TextEndEllipsis | TextCenter, unsigned{TextRight}}) {
            const Ink ink = InkOf(DrawnText(Font(13), rect, text, flags));
            // Empty or all-space text may draw nothing, and such cases are skipped.
            if (!ink.Any())
                continue;
            EXPECT_GE(ink.left, rect.left) << flags;
            EXPECT_LE(ink.right, rect.right) << flags;
            EXPECT_GE(ink.top, rect.top) << flags;
            EXPECT_LE(ink.bottom, rect.bottom) << flags;
        }
    }
    // The ellipsis never splits a character from its marks.
    Picture probe = White(10, 10);
    Canvas canvas(probe.RgbPixels());
    canvas.SetFont(Font(13));
    const std::string marked = "e\xCC\x81\xCC\x81 e\xCC\x81\xCC\x81 e\xCC\x81\xCC\x81 e\xCC\x81\xCC\x81";
    // Two thirds of the full width forces an ellipsis cut.
    const CanvasRect narrow{0, 0, canvas.GetTextExtent(marked).width * 2 / 3, 20};
    for (const std::string& line : canvas.GetTextLines(narrow, marked, TextSingleLine | TextEndEllipsis)) {
        ASSERT_TRUE(line.ends_with("..."));
        const std::string kept = line.substr(0, line.size() - 3);
        // The kept part must be a prefix of the text. The two bytes after it must not be the mark
        // sequence, which would mean a mark was split from its letter.
        EXPECT_EQ(marked.compare(0, kept.size(), kept), 0);
        EXPECT_NE(marked.substr(kept.size(), 2), "\xCC\x81") << line;
    }
}

// Canvases that share their text measures measure as each would alone, whichever font or
// device measured last.
TEST(CanvasTest, SharedTextMeasuresMeasureAsFreshOnes)
{
    // The font is set before every measure, so each step measures with its own font whatever the
    // previous step left.
    const auto extentOn = [](Canvas& canvas, const FontDesc& font, std::string_view text) {
        canvas.SetFont(font);
        return canvas.GetTextExtent(text);
    };
    Picture picture = White(10, 10);
    QImage printer(50, 50, QImage::Format_RGB32);
    printer.setDotsPerMeterX(11811);
    printer.setDotsPerMeterY(11811);
    Canvas first(picture.RgbPixels());
    Canvas second(picture.RgbPixels());
    Canvas onPrinter(printer);
    // second and onPrinter share first's measures. The steps switch canvas, size, weight and
    // device, so a measure reused from an earlier step would differ from the fresh canvas's
    // result.
    second.UseTextMeasures(first.GetTextMeasures());
    onPrinter.UseTextMeasures(first.GetTextMeasures());
    const struct {
        Canvas* canvas;
        FontDesc font;
        const char* text;
    } steps[] = {
        {&first, Font(13), "Quorvale map"}, {&second, Font(13), "Quorvale map"}, {&second, Font(26), "Quorvale map"},
        {&first, Font(13), "Quorvale map"}, {&onPrinter, Font(13), "Quorvale"},  {&first, Font(13, 700), "Quorvale"},
        {&first, Font(13), "Quorvale"},
    };
    for (const auto& step : steps) {
        const CanvasSize shared = extentOn(*step.canvas, step.font, step.text);
        Picture alonePicture = White(10, 10);
        QImage alonePrinter = printer.copy();
        // The fresh canvas sits on the same kind of device as the step's canvas, so only the
        // sharing differs.
        Canvas alone = step.canvas == &onPrinter ? Canvas(alonePrinter) : Canvas(alonePicture.RgbPixels());
        const CanvasSize fresh = extentOn(alone, step.font, step.text);
        EXPECT_EQ(shared.width, fresh.width) << step.text << " " << step.font.height;
        EXPECT_EQ(shared.height, fresh.height) << step.text << " " << step.font.height;
    }
    // A canvas given none starts measures of its own.
    second.UseTextMeasures(nullptr);
    EXPECT_NE(second.GetTextMeasures(), first.GetTextMeasures());
}
