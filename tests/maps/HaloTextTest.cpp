// DrawHaloText: the halo's offset, its pixels around the plain text, and the flags it adds.
#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "engines/pictures/Picture.h"
#include "maps/HaloText.h"
#include "support/PictureTestUtil.h"

namespace {

// The background every test canvas starts from. It is neither black nor white, so an exact colour
// match can tell text pixels (black) and halo pixels (white) from untouched ones.
constexpr uint32_t kFill = 0xCC6633; // 3366CC

// The canvas draws into the picture's pixels. Members are destroyed in reverse order, so the
// canvas goes before the picture it writes to.
struct Drawn {
    Picture picture;
    std::unique_ptr<Canvas> canvas;
};

// Returns a width x height RGB32 picture filled with kFill, and a canvas over it set to the font
// and colours the scaled-print test sets by hand: 14-unit DejaVu Sans, transparent background,
// white background colour and black text.
Drawn FilledCanvas(int width, int height)
{
    Drawn drawn{Picture::Create(width, height, PictureFormat::Rgb32), nullptr};
    drawn.canvas = std::make_unique<Canvas>(drawn.picture.RgbPixels());
    drawn.canvas->FillRect({0, 0, width, height}, kFill);
    drawn.canvas->SetFont(FontDesc{-14, 400, false, "DejaVu Sans", false});
    drawn.canvas->SetBkMode(BackgroundMode::Transparent);
    drawn.canvas->SetBkColor(0xFFFFFF);
    drawn.canvas->SetTextColor(0x000000);
    return drawn;
}

// HaloOffset gives the halo's shift in device pixels. At 96 dpi it is 1 whichever the flag is.
// With the flag false it grows with the resolution: 150 gives 2 and 1200 gives 12.
TEST(HaloText, OffsetFollowsTheMapping)
{
    EXPECT_EQ(HaloOffset(true, 96), 1);
    EXPECT_EQ(HaloOffset(false, 96), 1);
    EXPECT_EQ(HaloOffset(false, 150), 2);
    EXPECT_EQ(HaloOffset(false, 1200), 12);
}

// A picture scaled up to fit a 1,200-dpi page: the halo stays a few device pixels wide instead of
// twelve logical units times the scale.
TEST(HaloText, AScaledPrintKeepsTheHaloThin)
{
    QImage page(800, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(47244); // 1,200 dpi
    page.setDotsPerMeterY(47244);
    {
        Canvas canvas(page);
        canvas.FillRect({0, 0, 800, 300}, kFill);
        CanvasMapping mapping;
        mapping.windowExtent = {10, 10};
        mapping.viewportExtent = {120, 120}; // 12 device pixels per logical unit
        canvas.SetMapping(mapping);
        canvas.SetFont(FontDesc{-14, 400, false, "DejaVu Sans", false});
        canvas.SetBkMode(BackgroundMode::Transparent);
        canvas.SetBkColor(0xFFFFFF);
        canvas.SetTextColor(0x000000);
        // Flags 0, so only the flags DrawHaloText adds itself take part.
        DrawHaloText({2, 2, 60, 20}, "Hi", canvas, 0);
    }
    // Every white (halo) pixel lies within one logical unit (12 device pixels) of a black one.
    auto isColour = [&page](int x, int y, QRgb c) { return (page.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF); };
    // The search reaches 13 pixels each way, one more than the 12 device pixels a logical unit
    // spans here. A halo pixel shifted by a whole logical unit still finds its black neighbour,
    // while a halo scaled to twelve units would not.
    int white = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Only white pixels are checked; the kFill background and the black text are skipped.
            if (!isColour(x, y, 0xFFFFFF))
                continue;
            ++white;
            bool nearBlack = false;
            for (int dy = -13; dy <= 13 && !nearBlack; ++dy)
                for (int dx = -13; dx <= 13 && !nearBlack; ++dx)
                    nearBlack = x + dx >= 0 && y + dy >= 0 && x + dx < page.width() && y + dy < page.height() &&
                                isColour(x + dx, y + dy, 0x000000);
            ASSERT_TRUE(nearBlack) << x << "," << y;
        }
    }
    // Guards against a pass where no halo was drawn, since the loop would then assert nothing.
    EXPECT_GT(white, 10);
}

// Draws the text once with its halo and once plainly, with the three flags DrawHaloText adds to
// the caller's, then compares the two pictures pixel by pixel.
TEST(HaloText, HaloSurroundsThePlainText)
{
    const CanvasRect rect{4, 4, 60, 30};
    Drawn halo = FilledCanvas(64, 34);
    DrawHaloText(rect, "Hi", *halo.canvas, 0);
    // DrawHaloText changes the text colour for the halo, so it must put the caller's black back.
    EXPECT_EQ(halo.canvas->GetTextColor(), 0x000000u);
    Drawn plain = FilledCanvas(64, 34);
    CanvasRect plainRect = rect;
    plain.canvas->DrawText(plainRect, "Hi", TextWordBreak | TextNoPrefix | TextEndEllipsis);

    auto colour = [](const Picture& p, int x, int y) { return p.PixelAt(x, y) & 0xFFFFFF; };
    int black = 0;
    int white = 0;
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool plainBlack = colour(plain.picture, x, y) == 0;
            // Text pixels must match exactly: the halo never covers, moves or thickens the text
            // itself.
            ASSERT_EQ(colour(halo.picture, x, y) == 0, plainBlack) << x << "," << y;
            black += plainBlack;
            if (colour(halo.picture, x, y) != 0xFFFFFF)
                continue;
            ++white;
            // Each white pixel must be a plain black pixel moved by one diagonal step. Reading the
            // plain picture at (x - dx, y - dy) undoes the shift: white at (10, 7) passes with a
            // black plain pixel at (9, 6) when dx = dy = 1.
            bool moved = false;
            for (int dy : {-1, 1})
                for (int dx : {-1, 1})
                    moved = moved || (x - dx >= 0 && y - dy >= 0 && x - dx < 64 && y - dy < 34 &&
                                      colour(plain.picture, x - dx, y - dy) == 0);
            ASSERT_TRUE(moved) << x << "," << y;
        }
    }
    // Both counts keep a blank or halo-less picture from passing vacuously.
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);
}

TEST(HaloText, FlagsOfTheCallerAndOfTheHalo)
{
    struct Case {
        const char* text;
        unsigned flags;
        CanvasRect rect;
        // A null firstLine marks a word too wide for its rectangle: the first laid-out line must
        // then end in an ellipsis, since TextEndEllipsis is among the flags used.
        const char* firstLine;
    } cases[] = {
        {"a & b", 0, {0, 0, 200, 40}, "a & b"},
        {"Supercalifragilistic", 0, {0, 0, 40, 40}, nullptr},
        {"one two three", TextSingleLine | TextRight, {0, 0, 300, 40}, "one two three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Four spare pixels right and below the rectangle, so drawing at its edge stays inside the
        // picture.
        Drawn drawn = FilledCanvas(c.rect.right + 4, c.rect.bottom + 4);
        const unsigned used = c.flags | TextWordBreak | TextNoPrefix | TextEndEllipsis;
        // Lays out the lines with the caller's flags plus the three the halo adds. This checks
        // that, for example, an ampersand survives TextNoPrefix and that a right-aligned single
        // line stays whole.
        std::vector<std::string> lines = drawn.canvas->GetTextLines(c.rect, c.text, used);
        ASSERT_FALSE(lines.empty());
        if (c.firstLine != nullptr)
            EXPECT_EQ(lines.front(), c.firstLine);
        else
            EXPECT_TRUE(lines.front().ends_with("...")) << lines.front();
        // DrawHaloText gets the caller's flags alone and must add the rest itself.
        DrawHaloText(c.rect, c.text, *drawn.canvas, c.flags);
        if ((c.flags & TextRight) != 0) {
            // Right-aligned: the text's black pixels end near the right edge.
            int rightmost = -1;
            for (int y = 0; y < drawn.picture.Height(); ++y)
                for (int x = 0; x < drawn.picture.Width(); ++x)
                    if ((drawn.picture.PixelAt(x, y) & 0xFFFFFF) == 0)
                        rightmost = std::max(rightmost, x);
            // In the 300-wide case the rightmost black pixel must lie past x = 294, and
            // TextSingleLine must keep one line.
            EXPECT_GT(rightmost, c.rect.right - 6);
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

} // namespace
