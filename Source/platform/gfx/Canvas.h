// Canvas: drawing on pictures, printers and previews, in place of the platform's device contexts.
// It opens on a 32-bit picture (drawing straight into its pixels) or on any Qt paint device.
// Shapes and text are drawn without antialiasing unless asked: antialiased edges mapped to the
// fixed colour table would become speckles. Colours are COLORREF values (0x00BBGGRR).
//
// Text needs a QGuiApplication (the font database); everything else works without one. A canvas
// on a picture may be used on any thread, one canvas per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/PixelView.h"

class QPaintDevice;

struct CanvasPoint {
    int x = 0;
    int y = 0;
};

struct CanvasSize {
    int width = 0;
    int height = 0;
};

// Left and top inside, right and bottom just outside.
struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

enum class PenStyle {
    Solid,  // 1 pixel
    Dotted, // 1 pixel, 3 on and 3 off
    None,
};

enum class BackgroundMode {
    Transparent,
    Opaque, // text cells and the gaps of dotted lines take the background colour
};

// A font as a map style describes it.
struct FontDesc {
    int height = 0;   // negative: the em height in pixels; positive: the cell height; 0: a default
    int weight = 400; // 100 to 900 as in CSS; 0 counts as 400
    bool italic = false;
    std::string face; // resolved through fontconfig; any name gives some font
    bool antialias = false;
};

struct FontMetrics {
    int height = 0; // ascent + descent
    int ascent = 0;
    int descent = 0;
    int externalLeading = 0;
};

// A window/viewport mapping: logical point p goes to
// (p - windowOrigin) * viewportExtent / windowExtent + viewportOrigin.
struct CanvasMapping {
    CanvasPoint windowOrigin;
    CanvasSize windowExtent{1, 1};
    CanvasPoint viewportOrigin;
    CanvasSize viewportExtent{1, 1};
};

// The system colours of maps: fixed, never the theme's, so that pictures come out the same on
// every machine and without a display.
inline constexpr uint32_t kWindowColour = 0xFFFFFF;
inline constexpr uint32_t kWindowTextColour = 0x000000;

// DrawText flags. Text is UTF-8 (invalid bytes become U+FFFD); "&" is always literal.
enum TextFlags : unsigned {
    TextCalcRect = 0x1,  // measure only: the rectangle's right and bottom are set
    TextWordBreak = 0x2, // also break between words to fit the width
    TextCenter = 0x4,
    TextRight = 0x8,
    TextVCenter = 0x10,    // with TextSingleLine: centred vertically
    TextSingleLine = 0x20, // one line; CR and LF drawn as blanks
    TextNoPrefix = 0x40,
    TextEndEllipsis = 0x80, // a line wider than the rectangle is cut and ends in "..."
};

// What text measured on a canvas gave: the font's metrics and the widths of lines, for the last
// font measured. Opaque outside this layer; canvases may share one (see UseTextMeasures).
struct CanvasTextMeasures;

class Canvas {
public:
    // Draws into the picture's pixels, which must outlive the canvas; 96 dots per inch.
    explicit Canvas(const RgbBuffer& picture);
    // Draws on a printer, a preview or any other paint device.
    explicit Canvas(QPaintDevice& device);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Painting began on the device (a printer that could not open its output never does).
    bool IsActive() const;
    // Ends painting; true when the device took the whole of it. Later calls do nothing and give
    // false; the canvas then draws nothing.
    bool End();

    // Antialiased shapes and text (off by default).
    void SetAntialiasing(bool on);

    void SetPen(PenStyle style, uint32_t colour = 0);
    void SetBrush(uint32_t colour);
    void SetTextColor(uint32_t colour);
    void SetBkColor(uint32_t colour);
    void SetBkMode(BackgroundMode mode);
    uint32_t GetTextColor() const;
    uint32_t GetBkColor() const;
    BackgroundMode GetBkMode() const;

    void FillRect(const CanvasRect& rect, uint32_t colour);
    // Filled with the brush and outlined with the pen.
    void Polygon(std::span<const CanvasPoint> points);
    void MoveTo(int x, int y);
    // A line from the current position to (x, y), the end point left out; (x, y) becomes current.
    void LineTo(int x, int y);

    // The whole picture stretched onto the rectangle, nearest pixel (no smoothing).
    void DrawPicture(const CanvasRect& rect, const PixelView& picture);
    // Every pixel of the picture's area (0, 0, width, height) that is not pure white goes to
    // (x + column, y + row); under a mapping each pixel is a one-unit cell.
    void CopyNonWhite(int x, int y, int width, int height, const PixelView& picture);

    // Saves and restores pens, brushes, colours, modes, font, mapping and clipping.
    void Save();
    void Restore();

    void SetMapping(const CanvasMapping& mapping);
    void ResetMapping();
    // The mapping last set (the identity after ResetMapping); Save and Restore keep it.
    CanvasMapping GetMapping() const;
    // Moves the mapping's viewport origin only.
    void SetViewportOrigin(int x, int y);
    // A logical size in device pixels through the mapping in force, rounded; saturated to int.
    CanvasSize LogicalToDevice(CanvasSize size) const;
    // Whether one logical unit is one device pixel (no scaling, the picture default).
    bool IsPixelUnits() const;
    int LogicalDpiX() const;
    int LogicalDpiY() const;

    // The pixel size is clamped to 1-1,000.
    void SetFont(const FontDesc& font);
    // The font last set (the default description before any).
    const FontDesc& GetFont() const;
    FontMetrics GetFontMetrics() const;
    // Width and height (ascent + descent) of one line of text.
    CanvasSize GetTextExtent(std::string_view text) const;
    // Draws text into the rectangle (clipped to it) by TextFlags, or with TextCalcRect only
    // measures it: left and top stay, right becomes left plus the widest line, bottom top plus
    // the lines' height. Returns the height of the text.
    int DrawText(CanvasRect& rect, std::string_view text, unsigned flags);
    // Draws the text as DrawText does (not TextCalcRect) once per pass, each moved with its
    // rectangle by (dx, dy) and in its colour; the text is broken and laid out only once.
    struct TextPass {
        int dx = 0;
        int dy = 0;
        uint32_t colour = 0;
    };
    int DrawTextPasses(const CanvasRect& rect, std::string_view text, unsigned flags,
                       std::span<const TextPass> passes);
    // The lines DrawText would draw into a rectangle of that width, as UTF-8, after breaking
    // and cutting.
    std::vector<std::string> GetTextLines(const CanvasRect& rect, std::string_view text, unsigned flags) const;
    // One line with its top-left corner at (x, y).
    void TextOut(int x, int y, std::string_view text);

    // The measures this canvas remembers, to be handed to another canvas through
    // UseTextMeasures, so that pictures drawn one after another in one font shape each distinct
    // line once. Measures taken on a device of another resolution start afresh. Shared measures
    // are used by one thread at a time.
    std::shared_ptr<CanvasTextMeasures> GetTextMeasures() const;
    void UseTextMeasures(std::shared_ptr<CanvasTextMeasures> measures);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
