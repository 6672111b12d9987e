// The canvas's state, shared by its drawing and its text halves. Internal to the layer.
#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Canvas.h"

// What text measured in one font gave, so that a map's many labels shape each distinct line once:
// the font's metrics and the widths of lines. Kept for the last font and device resolution
// measured.
struct CanvasTextMeasures {
    std::optional<QFont> font;
    int dpiX = 0;
    int dpiY = 0;
    int ascent = 0;
    int lineHeight = 0;
    QHash<QString, int> widths;
};

struct Canvas::Impl {
    struct State {
        PenStyle penStyle = PenStyle::Solid;
        uint32_t penColour = 0;          // black
        uint32_t brushColour = 0xFFFFFF; // white
        uint32_t textColour = 0;
        uint32_t bkColour = 0xFFFFFF;
        BackgroundMode bkMode = BackgroundMode::Opaque;
        bool antialias = false;
        FontDesc font;
        std::optional<QFont> qfont; // made by SetFont; text without one uses the default font
        CanvasMapping mapping;      // as last set; the identity by default
    };

    QImage image; // the picture's pixels, when the canvas is on a picture
    QPaintDevice* device = nullptr;
    QPainter painter;
    std::shared_ptr<CanvasTextMeasures> measures = std::make_shared<CanvasTextMeasures>();
    State state;
    std::vector<State> saved;
    CanvasPoint current;

    void Begin();
    void ApplyRenderHints();
    QPen MakePen(uint32_t colour, bool dotted) const;
    void ApplyShapePen();
    QFont Font() const;
};
