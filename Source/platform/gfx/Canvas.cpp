// Canvas over QPainter: pens, brushes, shapes, pictures and the mapping. Text is in CanvasText.cpp.
#include "platform/gfx/Canvas.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/gfx/CanvasImpl.h"
#include "platform/gfx/QtPixels.h"

// Painting begins here. The wrapping image is kept in Impl, so the device pointer stays valid for
// the canvas's life.
Canvas::Canvas(const RgbBuffer& picture) : m_impl(std::make_unique<Impl>())
{
    m_impl->image = WrapRgbBuffer(picture);
    m_impl->device = &m_impl->image;
    m_impl->Begin();
}

// The device is borrowed and must outlive the canvas; painting on it begins at once.
Canvas::Canvas(QPaintDevice& device) : m_impl(std::make_unique<Impl>())
{
    m_impl->device = &device;
    m_impl->Begin();
}

Canvas::~Canvas()
{
    // Ends painting if it is still going, so a canvas destroyed without End still finishes on its
    // device.
    End();
}

bool Canvas::IsActive() const
{
    return m_impl->painter.isActive();
}

bool Canvas::End()
{
    // end() is only called while painting is active, so a second End gives false without touching
    // the painter again.
    return m_impl->painter.isActive() && m_impl->painter.end();
}

void Canvas::Impl::Begin()
{
    painter.begin(device);
    ApplyRenderHints();
}

void Canvas::Impl::ApplyRenderHints()
{
    // Called after Begin, SetAntialiasing, SetFont and Restore, so the painter's hints follow the
    // current state. Smooth pixmap transforms stay off so pictures are scaled to the nearest
    // pixel.
    painter.setRenderHint(QPainter::Antialiasing, state.antialias);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::TextAntialiasing, state.font.antialias);
}

QPen Canvas::Impl::MakePen(uint32_t colour, bool dotted) const
{
    QPen pen(ColorFromColorRef(colour));
    pen.setWidth(0); // one device pixel under any mapping
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dotted) // Qt's own dotted pen is 1 on, 2 off
        pen.setDashPattern({3.0, 3.0});
    return pen;
}

void Canvas::Impl::ApplyShapePen()
{
    // SetPen and SetBrush only record colours and styles; the painter gets them here, each time a
    // shape is drawn.
    if (state.penStyle == PenStyle::None)
        painter.setPen(Qt::NoPen);
    else
        painter.setPen(MakePen(state.penColour, state.penStyle == PenStyle::Dotted));
    painter.setBrush(QBrush(ColorFromColorRef(state.brushColour)));
}

void Canvas::SetAntialiasing(bool on)
{
    m_impl->state.antialias = on;
    m_impl->ApplyRenderHints();
}

void Canvas::SetPen(PenStyle style, uint32_t colour)
{
    m_impl->state.penStyle = style;
    m_impl->state.penColour = colour;
}

void Canvas::SetBrush(uint32_t colour)
{
    m_impl->state.brushColour = colour;
}

void Canvas::SetTextColor(uint32_t colour)
{
    m_impl->state.textColour = colour;
}

void Canvas::SetBkColor(uint32_t colour)
{
    m_impl->state.bkColour = colour;
}

void Canvas::SetBkMode(BackgroundMode mode)
{
    m_impl->state.bkMode = mode;
}

uint32_t Canvas::GetTextColor() const
{
    return m_impl->state.textColour;
}

uint32_t Canvas::GetBkColor() const
{
    return m_impl->state.bkColour;
}

BackgroundMode Canvas::GetBkMode() const
{
    return m_impl->state.bkMode;
}

void Canvas::FillRect(const CanvasRect& rect, uint32_t colour)
{
    // Right and bottom are exclusive, so {2, 3, 5, 7} fills 3 by 4 pixels from (2, 3). Empty or
    // inverted rectangles draw nothing.
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    m_impl->painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ColorFromColorRef(colour));
}

void Canvas::Polygon(std::span<const CanvasPoint> points)
{
    if (points.empty())
        return;
    QPolygon polygon;
    polygon.reserve(static_cast<qsizetype>(points.size()));
    for (const CanvasPoint& point : points)
        polygon << QPoint(point.x, point.y);
    m_impl->ApplyShapePen();
    m_impl->painter.drawPolygon(polygon);
}

void Canvas::MoveTo(int x, int y)
{
    m_impl->current = {x, y};
}

void Canvas::LineTo(int x, int y)
{
    const CanvasPoint from = m_impl->current;
    m_impl->current = {x, y};
    // The current position moves even when nothing is drawn, so the next LineTo starts from (x,
    // y).
    if (m_impl->state.penStyle == PenStyle::None || (from.x == x && from.y == y))
        return;
    // One-pixel pens with flat caps leave out the end of a line with the larger coordinate.
    // The end point is the one to leave out, so straight lines going left or up are drawn as
    // the same pixels one unit further on: [end + 1, start]. Slanted lines keep Qt's choice.
    QPoint start(from.x, from.y);
    QPoint end(x, y);
    // From (10, 5) to (4, 5) becomes (5, 5) to (11, 5). Qt drops pixel 11, so pixels 5 to 10 are
    // drawn and the end point 4 is left out, as for lines going right.
    if (from.y == y && x < from.x) {
        start = QPoint(x + 1, y);
        end = QPoint(from.x + 1, y);
    } else if (from.x == x && y < from.y) {
        start = QPoint(x, y + 1);
        end = QPoint(x, from.y + 1);
    }
    QPainter& painter = m_impl->painter;
    const bool dotted = m_impl->state.penStyle == PenStyle::Dotted;
    // With an opaque background the line is first drawn solid in the background colour and then
    // dotted over it, so the gaps show that colour.
    if (dotted && m_impl->state.bkMode == BackgroundMode::Opaque) {
        painter.setPen(m_impl->MakePen(m_impl->state.bkColour, false));
        painter.drawLine(start, end);
    }
    painter.setPen(m_impl->MakePen(m_impl->state.penColour, dotted));
    painter.drawLine(start, end);
}

void Canvas::DrawPicture(const CanvasRect& rect, const PixelView& picture)
{
    if (rect.Width() <= 0 || rect.Height() <= 0 || picture.width <= 0 || picture.height <= 0)
        return;
    QImage image = WrapPixelView(picture);
    QPainter& painter = m_impl->painter;
    // Save and restore keep the antialiasing change to this picture.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), image);
    painter.restore();
}

void Canvas::CopyNonWhite(int x, int y, int width, int height, const PixelView& picture)
{
    // Only the part inside both the asked size and the picture is copied.
    width = std::min(width, picture.width);
    height = std::min(height, picture.height);
    if (width <= 0 || height <= 0)
        return;
    // White becomes transparent; drawn 1:1 it is a pixel copy, under a mapping each pixel fills
    // one unit.
    QImage keyed(width, height, QImage::Format_ARGB32);
    if (keyed.isNull())
        return;
    for (int row = 0; row < height; ++row) {
        auto* out = reinterpret_cast<QRgb*>(keyed.scanLine(row));
        for (int column = 0; column < width; ++column) {
            // The top byte is forced to opaque before the comparison, so a pixel counts as white
            // whatever its alpha holds. White becomes fully transparent and leaves the target as
            // it was.
            uint32_t pixel = picture.PixelAt(column, row) | 0xFF000000u;
            out[column] = pixel == kWhitePixel ? 0 : pixel;
        }
    }
    QPainter& painter = m_impl->painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(QRect(x, y, width, height), keyed);
    painter.restore();
}

void Canvas::Save()
{
    // The painter's stack and the state stack are pushed together, so they stay in step.
    m_impl->painter.save();
    m_impl->saved.push_back(m_impl->state);
}

void Canvas::Restore()
{
    // A Restore without a matching Save does nothing, rather than popping the painter's stack
    // alone.
    if (m_impl->saved.empty())
        return;
    m_impl->painter.restore();
    m_impl->state = std::move(m_impl->saved.back());
    m_impl->saved.pop_back();
    // The restored state may have other antialias settings, so the hints are applied again.
    m_impl->ApplyRenderHints();
}

void Canvas::SetMapping(const CanvasMapping& mapping)
{
    // A zero window extent would divide by zero, so the call is ignored and the previous mapping
    // stays.
    if (mapping.windowExtent.width == 0 || mapping.windowExtent.height == 0)
        return;
    // Window origin (0, 0) and extent (100, 100), with viewport origin (10, 20) and extent (200,
    // 50), give sx 2, sy 0.5, dx 10 and dy 20; logical (50, 40) goes to (110, 40).
    const double sx = static_cast<double>(mapping.viewportExtent.width) / mapping.windowExtent.width;
    const double sy = static_cast<double>(mapping.viewportExtent.height) / mapping.windowExtent.height;
    const double dx = mapping.viewportOrigin.x - mapping.windowOrigin.x * sx;
    const double dy = mapping.viewportOrigin.y - mapping.windowOrigin.y * sy;
    m_impl->painter.setWorldTransform(QTransform(sx, 0, 0, sy, dx, dy));
    m_impl->state.mapping = mapping;
}

void Canvas::ResetMapping()
{
    m_impl->painter.resetTransform();
    m_impl->state.mapping = CanvasMapping{};
}

void Canvas::SetViewportOrigin(int x, int y)
{
    // Starts from the stored mapping, whose default extents of 1 make this work before any
    // SetMapping.
    CanvasMapping mapping = m_impl->state.mapping;
    mapping.viewportOrigin = {x, y};
    SetMapping(mapping);
}

CanvasSize Canvas::LogicalToDevice(CanvasSize size) const
{
    const CanvasMapping& mapping = m_impl->state.mapping;
    auto scale = [](int length, int viewport, int window) {
        if (window == 0)
            return 0;
        // Length 7 through viewport 3 over window 2 gives 10.5, which rounds away from zero to 11.
        // Clamping happens before the cast, so huge results saturate instead of overflowing.
        double device = std::round(static_cast<double>(length) * viewport / window);
        return static_cast<int>(std::clamp(device, double{INT_MIN}, double{INT_MAX}));
    };
    return {scale(size.width, mapping.viewportExtent.width, mapping.windowExtent.width),
            scale(size.height, mapping.viewportExtent.height, mapping.windowExtent.height)};
}

CanvasMapping Canvas::GetMapping() const
{
    return m_impl->state.mapping;
}

bool Canvas::IsPixelUnits() const
{
    // A mapping with equal window and viewport extents leaves at most a translation, so it counts
    // as pixel units too.
    return m_impl->painter.worldTransform().type() <= QTransform::TxTranslate;
}

int Canvas::LogicalDpiX() const
{
    return m_impl->device->logicalDpiX();
}

int Canvas::LogicalDpiY() const
{
    return m_impl->device->logicalDpiY();
}
