// drawbitmaps: a developer command that draws the window's own pictures into resources/bitmaps
// (32-bit PNGs with alpha): the tool bar strip 207, the Go button 209, the status icon's frames
// 139 and the tree pane's strips 150 (page images) and 151 (shown-on-map states). The PNGs are
// kept in the repository; run this only to change them:
//
//   build/tests/tools/drawbitmaps resources/bitmaps
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The shared palette; outlines use darker() variants of these colours.
const QColor kOutline(96, 96, 96);
const QColor kPaper(255, 255, 255);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kBlue(40, 90, 190);
const QColor kYellow(235, 190, 60);
const QColor kOrange(230, 130, 30);

using Drawing = std::function<void(QPainter&)>;

// Lays the drawings side by side in one transparent row of square cells, each drawn in a 16-unit
// coordinate system scaled to the cell. For example, 13 tool drawings at size 16 give a 208 x 16
// image, and the single Go drawing at 20 gives a 20 x 20 image scaled by 1.25.
QImage Strip(const std::vector<Drawing>& drawings, int size)
{
    QImage image(size * static_cast<int>(drawings.size()), size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < drawings.size(); ++i) {
        // The save and restore keep one drawing's pen, brush and transform from reaching the next
        // cell.
        painter.save();
        painter.translate(static_cast<double>(i) * size, 0);
        painter.scale(size / 16.0, size / 16.0);
        // A null drawing leaves its cell transparent.
        if (drawings[i])
            drawings[i](painter);
        painter.restore();
    }
    return image;
}

// A sheet of paper with a folded corner, in a 16 px cell.
void Page(QPainter& p, double left = 3, double top = 1)
{
    // The sheet's upper right corner is cut from (left+6.5, top) to (left+10, top+3.5). With the
    // default arguments the page spans x 3..13 and y 1..15, centred in the cell.
    QPolygonF sheet;
    sheet << QPointF(left, top) << QPointF(left + 6.5, top) << QPointF(left + 10, top + 3.5) << QPointF(left + 10, top + 14)
          << QPointF(left, top + 14);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    QPolygonF fold;
    // The fold is the triangle left by the cut corner, filled grey over the sheet.
    fold << QPointF(left + 6.5, top) << QPointF(left + 6.5, top + 3.5) << QPointF(left + 10, top + 3.5);
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(fold);
}

void Tick(QPainter& p, QPointF at, double scale, const QColor& colour)
{
    // The points and the pen width are both multiplied by scale, so a tick drawn at 0.9 keeps its
    // proportions.
    QPainterPath path;
    path.moveTo(at + QPointF(0, 3) * scale);
    path.lineTo(at + QPointF(2.5, 5.5) * scale);
    path.lineTo(at + QPointF(7, 0) * scale);
    p.setPen(QPen(colour, 2 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Arrow(QPainter& p, bool right, const QColor& colour)
{
    QPolygonF shape;
    // The shape points left with its tip at (1.5, 8). For the right arrow each x becomes 16 - x,
    // so the tip moves to (14.5, 8).
    shape << QPointF(1.5, 8) << QPointF(8, 2) << QPointF(8, 5.5) << QPointF(14.5, 5.5) << QPointF(14.5, 10.5)
          << QPointF(8, 10.5) << QPointF(8, 14);
    if (right)
        for (QPointF& point : shape)
            point.setX(16 - point.x());
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPolygon(shape);
}

void Stop(QPainter& p)
{
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Vertices at 22.5 + 45 i degrees, at radius 7 around (8, 8), give an octagon with flat
        // edges at the top, bottom and sides.
        const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(8 + 7 * std::cos(angle), 8 + 7 * std::sin(angle));
    }
    p.setPen(QPen(kRed.darker(150), 1));
    p.setBrush(kRed);
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
}

void Refresh(QPainter& p)
{
    p.setPen(QPen(kGreen, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree. The arc starts at 60 degrees and runs 280 degrees
    // anticlockwise, leaving a gap at the upper right where the head is drawn.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
    QPolygonF head;
    head << QPointF(9, 0.5) << QPointF(13.5, 3.8) << QPointF(8.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawPolygon(head);
}

void House(QPainter& p)
{
    QPolygonF roof;
    roof << QPointF(1, 8) << QPointF(8, 1.5) << QPointF(15, 8);
    p.setPen(QPen(kRed.darker(130), 1));
    p.setBrush(kRed);
    p.drawPolygon(roof);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(240, 225, 190));
    p.drawRect(QRectF(3.5, 8, 9, 6.5));
    p.setBrush(QColor(140, 90, 50));
    p.drawRect(QRectF(7, 10, 2.5, 4.5));
}

void Folder(QPainter& p)
{
    p.setPen(QPen(kYellow.darker(160), 1));
    p.setBrush(kYellow.darker(115));
    QPolygonF back;
    // The darker back with its tab is drawn first, so the lighter slanted front covers its lower
    // part.
    back << QPointF(1, 3) << QPointF(6, 3) << QPointF(7.5, 4.5) << QPointF(13, 4.5) << QPointF(13, 13.5)
         << QPointF(1, 13.5);
    p.drawPolygon(back);
    QPolygonF front;
    front << QPointF(3.5, 7) << QPointF(15.5, 7) << QPointF(13, 13.5) << QPointF(1, 13.5);
    p.setBrush(kYellow);
    p.drawPolygon(front);
}

void Disk(QPainter& p)
{
    p.setPen(QPen(kBlue.darker(150), 1));
    p.setBrush(kBlue);
    QPolygonF body;
    body << QPointF(1.5, 1.5) << QPointF(12.5, 1.5) << QPointF(14.5, 3.5) << QPointF(14.5, 14.5) << QPointF(1.5, 14.5);
    p.drawPolygon(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 225, 225));
    p.drawRect(QRectF(4, 2, 7, 4.5));
    p.setBrush(kBlue.darker(140));
    p.drawRect(QRectF(8.5, 2.5, 1.5, 3.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 9, 9, 5));
}

void Printer(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(170, 170, 175));
    p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10, 7, 4.5));
    p.setPen(QPen(kOutline, 0.8));
    p.drawLine(QPointF(6, 12), QPointF(10, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(11.5, 7.5, 1.8, 1.8));
}

void MapGrid(QPainter& p)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(235, 245, 225));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(QPen(kBlue, 1));
    // The lines at 5.83 and 10.17 split the 13-unit square that starts at 1.5 into thirds: 1.5 +
    // 13/3 and 1.5 + 26/3.
    for (double x : {5.83, 10.17})
        p.drawLine(QPointF(x, 1.5), QPointF(x, 14.5));
    for (double y : {5.83, 10.17})
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(6.8, 6.8, 2.4, 2.4));
}

void Brush(QPainter& p)
{
    // The brush is drawn upright around the origin and turned 45 degrees about the cell centre.
    // The save and restore undo that turn for anything drawn afterwards in the same cell.
    p.save();
    p.translate(8, 8);
    p.rotate(45);
    p.setPen(QPen(QColor(120, 80, 40).darker(130), 1));
    p.setBrush(QColor(170, 120, 60));
    p.drawRoundedRect(QRectF(-1.5, -8, 3, 8), 1, 1);
    p.setBrush(QColor(190, 190, 195));
    p.drawRect(QRectF(-2, 0, 4, 2.5));
    QPainterPath tuft;
    tuft.moveTo(-2.5, 2.5);
    tuft.lineTo(2.5, 2.5);
    tuft.quadTo(2.5, 6, 0, 8);
    tuft.quadTo(-2.5, 6, -2.5, 2.5);
    p.setBrush(kOrange);
    p.setPen(QPen(kOrange.darker(140), 0.8));
    p.drawPath(tuft);
    p.restore();
}

void Question(QPainter& p)
{
    p.setPen(QPen(kBlue.darker(150), 1));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    // The font is chosen by family name at 12 px, and the glyph is centred in a box half a unit
    // taller than the circle.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 14, 14.5), Qt::AlignCenter, QStringLiteral("?"));
}

void ErrorMark(QPainter& p)
{
    p.setPen(QPen(kRed.darker(140), 0.8));
    p.setBrush(kRed);
    // The badge fills the cell's lower right corner, 7.5..15.5, over a page drawn at (1, 1);
    // ChangedBadge uses the same circle.
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(13.2, 13.2));
    p.drawLine(QPointF(13.2, 9.8), QPointF(9.8, 13.2));
}

void ChangedBadge(QPainter& p)
{
    p.setPen(QPen(kOrange.darker(140), 0.8));
    p.setBrush(kOrange);
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
    p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The white arc starts at the top and covers three quarters of the circle.
    p.drawArc(QRectF(9.5, 9.5, 4, 4), 90 * 16, 270 * 16);
}

void DropMark(QPainter& p, bool into)
{
    // The page is moved to (1, 1) so the arrow fits on the right. For "into" the arrow is a
    // downward triangle at x 9..15 with a stem from the top; otherwise it is a right-pointing
    // triangle below the page with a stem along y 13.5.
    Page(p, 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPolygonF arrow;
    if (into) // pointing down into the page
        arrow << QPointF(9, 6) << QPointF(15, 6) << QPointF(12, 10);
    else // pointing below the page
        arrow << QPointF(11, 11) << QPointF(15, 13.5) << QPointF(11, 16);
    p.drawPolygon(arrow);
    p.setPen(QPen(kBlue, 1.5));
    if (into)
        p.drawLine(QPointF(12, 1), QPointF(12, 6));
    else
        p.drawLine(QPointF(5, 13.5), QPointF(11, 13.5));
}

void CheckBox(QPainter& p, bool ticked, bool expanded)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (ticked)
        Tick(p, QPointF(4.5, 4), 1.0, kGreen);
    // The expanded states add a blue line under the box, at y 15.
    if (expanded) {
        p.setPen(QPen(kBlue, 1));
        p.drawLine(QPointF(5, 15), QPointF(11, 15));
    }
}

// The outward arrow drawn over a page outside the check's scope, at the lower left.
void OutwardArrow(QPainter& p)
{
    // The line is drawn first wide and white, then narrow and blue, so the white edge keeps the
    // arrow visible over the page outline beneath it.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(6, 10));
    p.setPen(QPen(kBlue, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 14.5), QPointF(6, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPolygonF head;
    head << QPointF(7.5, 8.5) << QPointF(7.5, 12.5) << QPointF(3.5, 8.5);
    p.drawPolygon(head);
}

QImage StatusFrames()
{
    // The frames form a vertical strip of 15 frames of 25 x 25 px, so the image is 25 x 375.
    constexpr int kSize = 25;
    constexpr int kFrames = 15;
    QImage image(kSize, kSize * kFrames, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int n = 0; n < kFrames; ++n) {
        // Each ring sits 3.5 px inside its frame, and frame n starts at y = 25 n.
        const QRectF ring(3.5, 25.0 * n + 3.5, 18, 18);
        p.setPen(QPen(QColor(205, 212, 225), 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        // The bright arc starts at the top and turns clockwise by 24 degrees a frame.
        const int start = (90 - 24 * n) * 16;
        p.setPen(QPen(kBlue, 3.5, Qt::SolidLine, Qt::RoundCap));
        // A span of -100 degrees runs clockwise from start. Frame 0 starts at 90 degrees (the top)
        // and frame 14 at 90 - 336 = -246. Fifteen steps of 24 degrees make a full turn, so the
        // last frame leads back into the first.
        p.drawArc(ring, start, -100 * 16);
    }
    return image;
}

QImage GoButton()
{
    // The Go button is the tool bar's right arrow alone, drawn at 20 px.
    return Strip({[](QPainter& p) {
                     Arrow(p, true, kGreen);
                 }},
                 20);
}

bool Save(const QImage& image, const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name;
    // On failure it names the path on stderr and returns false; on success it prints the path and
    // the image size.
    if (!image.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "drawbitmaps: %s cannot be written\n", path.c_str());
        return false;
    }
    std::printf("%s %dx%d\n", path.c_str(), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: drawbitmaps <folder>\n", stderr);
        return 1;
    }
    // The application object is made before any QFont or text drawing, because Qt's font handling
    // needs a GUI application.
    QGuiApplication application(argc, argv);
    const std::string folder = argv[1];
    // Each drawing's place in this list is its image index in strip 207, with index 0 on the left.
    const std::vector<Drawing> tools = {
        [](QPainter& p) { Arrow(p, false, kGreen); },
        [](QPainter& p) { Arrow(p, true, kGreen); },
        Stop,
        Refresh,
        House,
        [](QPainter& p) { Page(p); },
        [](QPainter& p) {
            Page(p);
            Tick(p, QPointF(5, 7), 0.9, kGreen);
        },
        Folder,
        Disk,
        Printer,
        MapGrid,
        Brush,
        Question,
    };
    // Image 0 of the tree's strips is not used; image 9 of 150 is the outside-scope overlay.
    const std::vector<Drawing> pages = {
        nullptr,
        [](QPainter& p) {
            Page(p, 1, 1);
            ErrorMark(p);
        },
        [](QPainter& p) {
            Page(p, 1, 1);
            ChangedBadge(p);
        },
        [](QPainter& p) {
            // Three pages stacked, each shifted left and down from the one before, with the last
            // drawn in front.
            Page(p, 5, 1);
            Page(p, 3, 1.5);
            Page(p, 1, 2);
        },
        [](QPainter& p) { DropMark(p, false); },
        [](QPainter& p) { DropMark(p, true); },
        [](QPainter& p) { Page(p); },
        nullptr,
        [](QPainter& p) {
            Page(p, 1, 1);
            Tick(p, QPointF(7.5, 8.5), 0.9, kGreen);
        },
        OutwardArrow,
    };
    // Image 0 of strip 151 is empty. Images 1 and 2 are a ticked and an empty box, and 3 and 4 are
    // the same with the expanded line.
    const std::vector<Drawing> states = {
        nullptr,
        [](QPainter& p) { CheckBox(p, true, false); },
        [](QPainter& p) { CheckBox(p, false, false); },
        [](QPainter& p) { CheckBox(p, true, true); },
        [](QPainter& p) { CheckBox(p, false, true); },
    };
    // The && chain stops at the first file that cannot be written, so the later PNGs are not
    // attempted and the command ends with status 1.
    const bool ok = Save(Strip(tools, 16), folder, "207.png") && Save(GoButton(), folder, "209.png") &&
                    Save(StatusFrames(), folder, "139.png") && Save(Strip(pages, 16), folder, "150.png") &&
                    Save(Strip(states, 16), folder, "151.png");
    return ok ? 0 : 1;
}
