// The canvas's state, shared by its drawing and its text halves. Internal to the layer.
#pragma once

#include <QImage>
#include <QPainter>

#include <optional>
#include <vector>

#include "platform/gfx/Canvas.h"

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
    State state;
    std::vector<State> saved;
    CanvasPoint current;

    void Begin();
    void ApplyRenderHints();
    QPen MakePen(uint32_t colour, bool dotted) const;
    void ApplyShapePen();
    QFont Font() const;
};
