// Canvas text: fonts, metrics and DrawText's line breaking, alignment and end ellipsis. One
// routine measures a line and one draws it, both through QTextLayout, so measuring and drawing
// agree.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gfx/CanvasImpl.h"
#include "platform/gfx/QtPixels.h"

namespace {

// Pixel sizes passed to MakeFont are clamped to this range, whatever the description asks.
constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 1000;
// The cell height SetFont uses when a description's height is 0.
constexpr int kDefaultCellHeight = 16;
// Three full stops, not the single ellipsis character; widths are measured with exactly this text.
const QString kEllipsis = QStringLiteral("...");

QString FromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters the layout would take as line ends inside one line.
void BlankLineSeparators(QString& text)
{
    // Each character is replaced in place, so the length and the positions in the text do not
    // change.
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\r' || c == u'\n')
            c = u' ';
    }
}

QFont MakeFont(const FontDesc& desc, int pixelSize)
{
    QFont font;
    if (!desc.face.empty())
        font.setFamilies({FromUtf8(desc.face)});
    font.setPixelSize(std::clamp(pixelSize, kMinPixelSize, kMaxPixelSize));
    // A weight of 0 or below counts as 400; other weights are clamped to 1 to 1000.
    font.setWeight(static_cast<QFont::Weight>(desc.weight <= 0 ? 400 : std::clamp(desc.weight, 1, 1000)));
    font.setItalic(desc.italic);
    // The style strategy controls antialiasing for each font; the painter's TextAntialiasing hint
    // is set from the same flag.
    font.setStyleStrategy(desc.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// One line laid out with its baseline at the font's ascent, so that lines of fallback fonts
// stay on the same baseline.
class LineLayout {
public:
    LineLayout(const QString& text, const QFont& font, QPaintDevice* device, int ascent) : m_layout(text, font, device)
    {
        QTextOption option;
        // No wrapping and a line width of 0 keep the text on one line. The line's top goes to
        // ascent minus the line's own ascent, so its baseline sits at the primary font's ascent
        // even when fallback fonts change the line's ascent.
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        QTextLine line = m_layout.createLine();
        if (line.isValid()) {
            line.setLeadingIncluded(false);
            line.setLineWidth(0);
            line.setPosition(QPointF(0, ascent - line.ascent()));
            // The small subtraction stops float noise from adding a pixel: 12.0004 gives 12, while
            // 12.5 still gives 13.
            m_width = static_cast<int>(std::ceil(line.naturalTextWidth() - 1e-3));
        }
        m_layout.endLayout();
    }

    int Width() const { return m_width; }
    void Draw(QPainter& painter, int x, int y) const { m_layout.draw(&painter, QPointF(x, y)); }

private:
    QTextLayout m_layout;
    int m_width = 0;
};

} // namespace

QFont Canvas::Impl::Font() const
{
    // The default QFont is used when SetFont was never called.
    return state.qfont ? *state.qfont : QFont();
}

void Canvas::SetFont(const FontDesc& font)
{
    m_impl->state.font = font;
    // A negative height is the em size itself, so -12 gives a 12-pixel font.
    int pixelSize = -font.height;
    if (font.height >= 0) {
        // A cell height: the em size that gives about that ascent + descent.
        const int cell = font.height == 0 ? kDefaultCellHeight : std::min(font.height, kMaxPixelSize);
        QFontMetrics probe(MakeFont(font, cell), m_impl->device);
        const int probeCell = std::max(1, probe.ascent() + probe.descent());
        // For cell 20, if the probe font at 20 pixels has ascent plus descent 24, the size is 20 *
        // 20 / 24 = 16.67, which rounds to 17. The max keeps a zero probe from dividing by zero.
        pixelSize = static_cast<int>(std::lround(static_cast<double>(cell) * cell / probeCell));
    }
    m_impl->state.qfont = MakeFont(font, pixelSize);
    m_impl->ApplyRenderHints();
}

const FontDesc& Canvas::GetFont() const
{
    return m_impl->state.font;
}

FontMetrics Canvas::GetFontMetrics() const
{
    // The metrics are taken on the canvas's device, so they follow its resolution.
    QFontMetrics metrics(m_impl->Font(), m_impl->device);
    return FontMetrics{metrics.ascent() + metrics.descent(), metrics.ascent(), metrics.descent(), metrics.leading()};
}

namespace {

// Text breaking and cutting, measured through LineLayout.
// Widths of lines remembered beyond this many are dropped (all of them).
constexpr qsizetype kMaxRememberedWidths = 65536;

class TextShaper {
public:
    // Measures in font on the canvas's device, through the canvas's measures of that font.
    TextShaper(const QFont& font, QPaintDevice* device, CanvasTextMeasures& measures)
        : m_font(font), m_device(device), m_measures(measures)
    {
        const int dpiX = m_device->logicalDpiX();
        const int dpiY = m_device->logicalDpiY();
        // The remembered measures belong to one font and resolution. A different font or DPI
        // replaces the metrics and clears every remembered width, since those widths were for the
        // old font.
        if (!m_measures.font || *m_measures.font != font || m_measures.dpiX != dpiX || m_measures.dpiY != dpiY) {
            QFontMetrics metrics(font, m_device);
            m_measures.font = font;
            m_measures.dpiX = dpiX;
            m_measures.dpiY = dpiY;
            m_measures.ascent = metrics.ascent();
            m_measures.lineHeight = metrics.ascent() + metrics.descent();
            m_measures.widths.clear();
        }
    }

    int LineHeight() const { return m_measures.lineHeight; }
    int Ascent() const { return m_measures.ascent; }
    int Width(const QString& text) const
    {
        // Widths are found by the exact text of the line, so each distinct line is shaped once per
        // font.
        auto found = m_measures.widths.constFind(text);
        if (found != m_measures.widths.cend())
            return *found;
        const int width = LineLayout(text, m_font, m_device, m_measures.ascent).Width();
        // When the table is full it is cleared entirely, not trimmed, and then refills.
        if (m_measures.widths.size() >= kMaxRememberedWidths)
            m_measures.widths.clear();
        m_measures.widths.insert(text, width);
        return width;
    }

    // The lines of text by the flags, before alignment.
    std::vector<QString> Lines(QString text, int width, unsigned flags) const
    {
        std::vector<QString> lines;
        // Empty text gives no lines, so the drawn or measured height is 0.
        if (text.isEmpty())
            return lines;
        if (flags & TextSingleLine) {
            BlankLineSeparators(text);
            lines.push_back(std::move(text));
        } else {
            // Splits on LF and drops a trailing CR, so "a\r\nb" gives "a" and "b". Empty
            // paragraphs stay as empty lines, so "a\n\nb" gives three lines, with or without word
            // breaking.
            for (QString paragraph : text.split(u'\n')) {
                if (paragraph.endsWith(u'\r'))
                    paragraph.chop(1);
                BlankLineSeparators(paragraph);
                if (flags & TextWordBreak)
                    BreakWords(paragraph, width, lines);
                else
                    lines.push_back(std::move(paragraph));
            }
        }
        // The ellipsis is applied to each line after breaking, so a broken line can be cut as
        // well.
        if (flags & TextEndEllipsis) {
            for (QString& line : lines)
                line = CutToWidth(line, width);
        }
        return lines;
    }

private:
    static bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

    static qsizetype SkipBlanks(const QString& text, qsizetype pos)
    {
        while (pos < text.size() && IsBlank(text[pos]))
            ++pos;
        return pos;
    }

    static qsizetype WordEnd(const QString& text, qsizetype pos)
    {
        while (pos < text.size() && !IsBlank(text[pos]))
            ++pos;
        return pos;
    }

    // Greedy breaking between words; a word wider than the width keeps a line of its own. The
    // blanks at a break are dropped.
    void BreakWords(const QString& paragraph, int width, std::vector<QString>& lines) const
    {
        qsizetype start = 0;
        do {
            // The first word is always taken, even when it is too wide, so each line gets at least
            // one word and the loop always moves forward. Leading blanks of the paragraph stay on
            // the first line.
            qsizetype end = WordEnd(paragraph, SkipBlanks(paragraph, start));
            for (;;) {
                qsizetype next = SkipBlanks(paragraph, end);
                if (next >= paragraph.size())
                    break;
                qsizetype nextEnd = WordEnd(paragraph, next);
                // Each test measures the whole candidate from the line's start, blanks included.
                // If "one two" measures 40 and "one two three" measures 70 at width 50, the line
                // is "one two" and "three" begins the next line.
                if (Width(paragraph.mid(start, nextEnd - start)) > width)
                    break;
                end = nextEnd;
            }
            lines.push_back(paragraph.mid(start, end - start));
            start = SkipBlanks(paragraph, end);
        } while (start < paragraph.size());
    }

    // The longest start of the line, cut between whole characters, that fits with "..." after
    // it; the line itself when it fits.
    QString CutToWidth(const QString& line, int width) const
    {
        if (Width(line) <= width)
            return line;
        std::vector<qsizetype> cuts; // grapheme boundaries after the start
        // Grapheme boundaries keep a cut from splitting a combining sequence or a surrogate pair.
        // cuts[k - 1] is the end of the first k characters. The loop ends when no boundary is
        // left.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
        for (qsizetype pos = finder.toNextBoundary(); pos > 0; pos = finder.toNextBoundary())
            cuts.push_back(pos);
        // fits(0) is true by definition, so the result is at least "...", even when "..." alone is
        // wider than the width.
        auto fits = [&](size_t count) { return count == 0 || Width(line.left(cuts[count - 1]) + kEllipsis) <= width; };
        // Nearly every character is at least a pixel wide: search the first 2 * width + 8
        // characters unless even that many fit.
        size_t low = 0;
        // For width 10 the search first looks at up to 28 characters. Only if 28 characters plus
        // the ellipsis fit does it widen to the whole line.
        size_t high = std::min(cuts.size(), static_cast<size_t>(std::max(width, 0)) * 2 + 8);
        if (fits(high)) {
            low = high;
            high = cuts.size();
        }
        while (low < high) { // fits(low) holds
            // The middle rounds up, so low always grows or high always shrinks, and the loop finds
            // the largest count that fits while widths grow with length.
            size_t middle = low + (high - low + 1) / 2;
            if (fits(middle))
                low = middle;
            else
                high = middle - 1;
        }
        return (low == 0 ? QString() : line.left(cuts[low - 1])) + kEllipsis;
    }

    QFont m_font;
    QPaintDevice* m_device;
    CanvasTextMeasures& m_measures;
};

} // namespace

CanvasSize Canvas::GetTextExtent(std::string_view text) const
{
    TextShaper shaper(m_impl->Font(), m_impl->device, *m_impl->measures);
    QString line = FromUtf8(text);
    // Line breaks are blanked, so a text with several lines is measured as one line.
    BlankLineSeparators(line);
    return CanvasSize{shaper.Width(line), shaper.LineHeight()};
}

std::shared_ptr<CanvasTextMeasures> Canvas::GetTextMeasures() const
{
    return m_impl->measures;
}

void Canvas::UseTextMeasures(std::shared_ptr<CanvasTextMeasures> measures)
{
    // A null argument gives the canvas fresh measures of its own, so measures is never null.
    m_impl->measures = measures != nullptr ? std::move(measures) : std::make_shared<CanvasTextMeasures>();
}

std::vector<std::string> Canvas::GetTextLines(const CanvasRect& rect, std::string_view text, unsigned flags) const
{
    TextShaper shaper(m_impl->Font(), m_impl->device, *m_impl->measures);
    std::vector<std::string> lines;
    // toStdString gives UTF-8, the encoding the canvas takes text in.
    for (const QString& line : shaper.Lines(FromUtf8(text), rect.Width(), flags))
        lines.push_back(line.toStdString());
    return lines;
}

int Canvas::DrawText(CanvasRect& rect, std::string_view text, unsigned flags)
{
    // Only measures: the input width is used for breaking and the ellipsis, then right and bottom
    // are rewritten and nothing is drawn.
    if (flags & TextCalcRect) {
        TextShaper shaper(m_impl->Font(), m_impl->device, *m_impl->measures);
        const std::vector<QString> lines = shaper.Lines(FromUtf8(text), rect.Width(), flags);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, shaper.Width(line));
        // The height is the line count times ascent plus descent; leading between lines is not
        // included.
        const int textHeight = static_cast<int>(lines.size()) * shaper.LineHeight();
        rect.right = rect.left + widest;
        rect.bottom = rect.top + textHeight;
        return textHeight;
    }
    const TextPass pass{0, 0, m_impl->state.textColour};
    return DrawTextPasses(rect, text, flags, std::span<const TextPass>(&pass, 1));
}

int Canvas::DrawTextPasses(const CanvasRect& rect, std::string_view text, unsigned flags,
                           std::span<const TextPass> passes)
{
    const QFont font = m_impl->Font();
    TextShaper shaper(font, m_impl->device, *m_impl->measures);
    const std::vector<QString> lines = shaper.Lines(FromUtf8(text), rect.Width(), flags);
    const int lineHeight = shaper.LineHeight();
    const int textHeight = static_cast<int>(lines.size()) * lineHeight;

    // Laid out once, drawn once per pass.
    struct PlacedLine {
        std::unique_ptr<LineLayout> layout;
        int x;
        int y;
    };
    std::vector<PlacedLine> placed;
    placed.reserve(lines.size());
    int y = rect.top;
    if ((flags & TextSingleLine) && (flags & TextVCenter))
        y += (rect.Height() - lineHeight) / 2;
    for (const QString& line : lines) {
        auto layout = std::make_unique<LineLayout>(line, font, m_impl->device, shaper.Ascent());
        int x = rect.left;
        // A line wider than the rectangle gets a negative offset when centred or right-aligned,
        // and the clip cuts it on both sides.
        if (flags & TextCenter)
            x += (rect.Width() - layout->Width()) / 2;
        else if (flags & TextRight)
            x = rect.right - layout->Width();
        placed.push_back(PlacedLine{std::move(layout), x, y});
        y += lineHeight;
    }

    QPainter& painter = m_impl->painter;
    for (const TextPass& pass : passes) {
        painter.save();
        // The clip moves with the pass and is intersected with any clip already set; restore
        // removes it after the pass.
        painter.setClipRect(QRect(rect.left + pass.dx, rect.top + pass.dy, rect.Width(), rect.Height()),
                            Qt::IntersectClip);
        painter.setFont(font);
        for (const PlacedLine& line : placed) {
            const int x = line.x + pass.dx;
            const int top = line.y + pass.dy;
            // The opaque background fills only each line's own width times the line height, not
            // the whole rectangle.
            if (m_impl->state.bkMode == BackgroundMode::Opaque)
                painter.fillRect(QRect(x, top, line.layout->Width(), lineHeight),
                                 ColorFromColorRef(m_impl->state.bkColour));
            painter.setPen(ColorFromColorRef(pass.colour));
            line.layout->Draw(painter, x, top);
        }
        painter.restore();
    }
    // Returns the laid-out height even when clipping hid part of the text.
    return textHeight;
}

void Canvas::TextOut(int x, int y, std::string_view text)
{
    const QFont font = m_impl->Font();
    TextShaper shaper(font, m_impl->device, *m_impl->measures);
    QString line = FromUtf8(text);
    BlankLineSeparators(line);
    // Unlike DrawText there is no clip and no alignment; the line's top-left corner is at (x, y).
    LineLayout layout(line, font, m_impl->device, shaper.Ascent());
    QPainter& painter = m_impl->painter;
    painter.save();
    painter.setFont(font);
    if (m_impl->state.bkMode == BackgroundMode::Opaque)
        painter.fillRect(QRect(x, y, layout.Width(), shaper.LineHeight()), ColorFromColorRef(m_impl->state.bkColour));
    painter.setPen(ColorFromColorRef(m_impl->state.textColour));
    layout.Draw(painter, x, y);
    painter.restore();
}
