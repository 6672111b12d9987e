// The balloon tips: a frameless tool-tip window shaped by a mask (it needs no compositor), shown
// without activation, laid out once, ended by its timer's checks or a click.
#include "app/window/BalloonMsgWnd.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/UiText.h"
#include "foundation/Error.h"

namespace {

constexpr int kMargin = 10;
constexpr int kIconSize = 16;
constexpr int kGap = 6;
constexpr int kCloseSize = 14;
constexpr int kTextWidth = 250;

// A function-local static is made on first use and shared by every later tip; each tip copies it
// when it is made, so a change affects only tips made afterwards.
BalloonTiming& Timing()
{
    static BalloonTiming timing;
    return timing;
}

// The screen under point, else the nearest one.
QScreen* ScreenNear(QPoint point)
{
    // When no screen holds the point, the nearest screen is found by squared distance to each
    // screen's rectangle. The distance is zero along an axis where the point is inside the span.
    // Example: point (-50, 100) and a screen at x 0..1919, y 0..1079 give dx 50, dy 0 and a
    // distance of 2500.
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    // The primary screen is the answer when the screen list is empty.
    QScreen* nearest = QGuiApplication::primaryScreen();
    long best = std::numeric_limits<long>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const long dx = point.x() < area.left() ? area.left() - point.x() : std::max(0, point.x() - area.right());
        const long dy = point.y() < area.top() ? area.top() - point.y() : std::max(0, point.y() - area.bottom());
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

// The balloon's outline: the rounded body and its stem as one shape. shrink makes room for a
// 1-pixel outline inside the mask.
QPainterPath BalloonPath(const TipGeometry& g, qreal shrink)
{
    // shrink takes pixels off the width and height, so that an outline drawn with a 1-pixel pen
    // still falls inside the mask made with shrink 0.
    const QRectF body(g.body.x, g.body.y, g.body.width - shrink, g.body.height - shrink);
    QPainterPath path;
    path.addRoundedRect(body, kTipCornerRadius, kTipCornerRadius);
    const qreal left = g.stemBaseLeft;
    // The stem's base is kept within the body's right edge, so a stem near the corner never juts
    // out beside the body.
    const qreal right = std::min<qreal>(left + kTipStemBase, body.right());
    // The base reaches one pixel into the body, so that the two parts join.
    const qreal baseY = g.above ? body.bottom() - 1 : body.top() + 1;
    const qreal tipY = g.above ? g.stemTip.y + 1 - shrink : g.stemTip.y;
    QPolygonF stem({QPointF(left, baseY), QPointF(right, baseY), QPointF(g.stemTip.x, tipY)});
    QPainterPath stemPath;
    stemPath.addPolygon(stem);
    stemPath.closeSubpath();
    // Uniting the body and the stem into one path lets them be filled and outlined as one shape,
    // with no seam where they meet.
    return path.united(stemPath);
}

QRect ToQRect(const TipRect& rect)
{
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

} // namespace

void SetBalloonTiming(BalloonTiming timing)
{
    Timing() = timing;
}

BalloonTiming GetBalloonTiming()
{
    return Timing();
}

CBalloonMsgWnd* ShowBalloonTip(const std::string& title, const std::string& text, std::optional<QPoint> point)
{
    // qobject_cast gives null when the application object is not a QApplication, so a process
    // without widgets shows no tip.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || IsAutomaticRun())
        return nullptr;
    // Widgets may only be made on the application's thread. The same call is queued there with
    // copies of its arguments, and null is returned because no tip exists yet.
    if (QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [title, text, point] { ShowBalloonTip(title, text, point); }, Qt::QueuedConnection);
        return nullptr;
    }
    auto* tip = new CBalloonMsgWnd(PlainUiText(title, true), PlainUiText(text, false), point,
                                   QApplication::activeWindow(), GetBalloonTiming());
    // IsPlaced is false when the placement gave a zero-width window; such a tip is deleted at once
    // rather than shown.
    if (!tip->IsPlaced()) {
        delete tip;
        return nullptr;
    }
    tip->show();
    return tip;
}

CBalloonMsgWnd* ShowBalloonTipById(uint32_t titleId, uint32_t textId, std::optional<QPoint> point)
{
    return ShowBalloonTip(UiTextUtf8(titleId), UiTextUtf8(textId), point);
}

CBalloonMsgWnd::CBalloonMsgWnd(const QString& title, const QString& text, std::optional<QPoint> point, QWidget* owner,
                               BalloonTiming timing)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_title(title),
      m_text(text), m_owner(owner), m_hadOwner(owner != nullptr), m_timing(timing)
{
    // Showing without activation, together with the no-focus flags, leaves the active window and
    // the focus as they were. This matters because Tick ends the tip on any change in that state.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("RQZBalloonParent"));
    setObjectName(QStringLiteral("RQZBalloonParent"));
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
    // The layout is done once, before the timer starts, so the geometry that every tick and paint
    // uses is fixed from here on.
    Lay(point);
    m_timer = new QTimer(this);
    // The interval is at least 1 ms, so a zero or negative tickMs cannot make the timer spin.
    m_timer->setInterval(std::max(1, m_timing.tickMs));
    connect(m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer->start();
}

CBalloonMsgWnd::~CBalloonMsgWnd() = default;

void CBalloonMsgWnd::Close()
{
    m_closeRequested = true;
}

QPoint CBalloonMsgWnd::StemTip() const
{
    return QPoint(m_geometry.window.x + m_geometry.stemTip.x, m_geometry.window.y + m_geometry.stemTip.y);
}

void CBalloonMsgWnd::Lay(std::optional<QPoint> point)
{
    // Without a point, the mouse position at the moment the tip is made is used.
    const QPoint at = point.value_or(QCursor::pos());
    QScreen* screen = ScreenNear(at);
    // Without any screen, an empty area is passed to the placement.
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();

    // The text, wrapped at words (or anywhere in a word longer than a line) to the text width;
    // line breaks of the text stay.
    QString text = m_text;
    // QTextLayout breaks lines at a line separator but not at a newline, so the text's own line
    // breaks are converted to keep them.
    text.replace(u'\n', QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_layout->setTextOption(option);
    qreal textHeight = 0;
    qreal textWidth = 0;
    m_layout->beginLayout();
    // An empty text creates no lines, so textHeight stays 0 and the body holds the header alone.
    if (!text.isEmpty()) {
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(kTextWidth);
            line.setPosition(QPointF(0, textHeight));
            textHeight += line.height();
            textWidth = std::max(textWidth, line.naturalTextWidth());
        }
    }
    m_layout->endLayout();
    // The text is as wide as its widest line, rounded up, and never wider than kTextWidth; for
    // example, a widest line of 40.3 pixels gives 41.
    const int textW = std::min(kTextWidth, static_cast<int>(std::ceil(textWidth)));
    const int textH = static_cast<int>(std::ceil(textHeight));

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics titleMetrics(bold);
    const int headerH = std::max(kIconSize, titleMetrics.height());
    const int headerFixed = kIconSize + 2 * kGap + kCloseSize;
    // The title gets whatever the screen width leaves after the margins, the icon, the two gaps
    // and the close button (16 + 12 + 14 = 42). It is elided to fit that room.
    const int titleRoom = std::max(0, available.width() - 2 * kMargin - headerFixed);
    m_shownTitle = titleMetrics.elidedText(m_title, Qt::ElideRight, titleRoom);
    const int contentW = std::max(headerFixed + titleMetrics.horizontalAdvance(m_shownTitle), textW);
    const int bodyW = 2 * kMargin + contentW;
    // Example: a title 100 wide and a text 200 wide give contentW max(142, 200) = 200 and bodyW
    // 220. With headerH 16 and textH 45, bodyH is 20 + 16 + 6 + 45 = 87.
    const int bodyH = 2 * kMargin + headerH + (text.isEmpty() ? 0 : kGap + textH);

    // The body and stem tip that come back are in the window's own coordinates; StemTip adds the
    // window's position to get screen coordinates.
    m_geometry = TipPlacement({at.x(), at.y()}, bodyW, bodyH,
                              {available.x(), available.y(), available.width(), available.height()});
    const QRect body = ToQRect(m_geometry.body);
    const int headerTop = body.top() + kMargin;
    m_iconRect = QRect(body.left() + kMargin, headerTop + (headerH - kIconSize) / 2, kIconSize, kIconSize);
    // QRect::right() is left + width - 1, hence the + 1 when measuring back from the body's right
    // edge.
    m_closeRect =
        QRect(body.right() + 1 - kMargin - kCloseSize, headerTop + (headerH - kCloseSize) / 2, kCloseSize, kCloseSize);
    m_titleRect = QRect(m_iconRect.right() + 1 + kGap, headerTop,
                        std::max(0, m_closeRect.left() - kGap - (m_iconRect.right() + 1 + kGap)), headerH);
    const int textTop = headerTop + headerH + kGap;
    // The text area runs down to the body's bottom margin, so when the placement makes the body
    // shorter than asked, the text area shrinks with it.
    m_textRect = QRect(body.left() + kMargin, textTop, textW,
                       text.isEmpty() ? 0 : std::max(0, body.bottom() + 1 - kMargin - textTop));
    // Only whole lines show; a text taller than the screen is cut at the body's end.
    m_shownLines = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        // The half-pixel allowance stops a line whose fractional height just passes the area from
        // being dropped.
        if (line.y() + line.height() > m_textRect.height() + 0.5)
            break;
        m_shownLines = i + 1;
    }

    setGeometry(ToQRect(m_geometry.window));
    // The stem's last pixel is the point itself: always part of the shape.
    const QRect stemEnd(m_geometry.stemTip.x, m_geometry.above ? m_geometry.stemTip.y - 1 : m_geometry.stemTip.y, 1, 2);
    // Turning the path into an integer polygon can drop the one-pixel tip, so a 1x2 rectangle at
    // the stem's end is added to the mask.
    setMask(QRegion(BalloonPath(m_geometry, 0).toFillPolygon().toPolygon()).united(stemEnd));
}

void CBalloonMsgWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.setRenderHint(QPainter::Antialiasing);
    // With shrink 1 and a half-pixel shift, the 1-pixel pen lies on pixel centres just inside the
    // mask instead of being clipped at its edge.
    const QPainterPath outline = BalloonPath(m_geometry, 1).translated(0.5, 0.5);
    painter.fillPath(outline, colours.color(QPalette::ToolTipBase));
    painter.setPen(QPen(colours.color(QPalette::ToolTipText).lighter(250), 1));
    painter.drawPath(outline);

    style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).paint(&painter, m_iconRect);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colours.color(QPalette::ToolTipText));
    painter.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shownTitle);

    if (m_closeHot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.color(QPalette::ToolTipText).lighter(400));
        painter.drawRoundedRect(QRectF(m_closeRect), 2, 2);
    }
    painter.setPen(QPen(colours.color(QPalette::ToolTipText), 1.5));
    // The cross is inset 3.5 pixels on each side, so the 14-pixel button draws a 7-pixel cross.
    const QRectF cross = QRectF(m_closeRect).adjusted(3.5, 3.5, -3.5, -3.5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());

    painter.setFont(font());
    painter.setPen(colours.color(QPalette::ToolTipText));
    // Only the lines that fit are drawn; line positions are relative to the layout, so each is
    // offset by the text area's top-left corner.
    for (int i = 0; i < m_shownLines; ++i)
        m_layout->lineAt(i).draw(&painter, m_textRect.topLeft());
}

void CBalloonMsgWnd::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on the tip, its close button among it, ends it.
    event->accept();
    // End hides the tip and deletes it later, so a press anywhere, not only on the close button,
    // dismisses it.
    End();
}

void CBalloonMsgWnd::mouseMoveEvent(QMouseEvent* event)
{
    // The close button is repainted only when its hover state changes, and only within its own
    // rectangle.
    const bool hot = m_closeRect.contains(event->position().toPoint());
    if (hot != m_closeHot) {
        m_closeHot = hot;
        update(m_closeRect);
    }
}

void CBalloonMsgWnd::leaveEvent(QEvent*)
{
    // No move event arrives once the pointer has left the window, so the hover state is cleared
    // here.
    if (m_closeHot) {
        m_closeHot = false;
        update(m_closeRect);
    }
}

CBalloonMsgWnd::UserState CBalloonMsgWnd::ReadUserState()
{
    UserState state;
    // The pointers are stored as const void* and are only compared for identity, never
    // dereferenced.
    state.activeWindow = QApplication::activeWindow();
    state.focusWidget = QApplication::focusWidget();
    state.mouseGrabber = QWidget::mouseGrabber();
    state.keyboardGrabber = QWidget::keyboardGrabber();
    state.popup = QApplication::activePopupWidget();
    state.applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    return state;
}

void CBalloonMsgWnd::Tick()
{
    // m_hadOwner tells a tip that never had an owner apart from one whose owner is gone; the
    // QPointer turns null when the owner is destroyed. A Close request takes effect here even
    // before the tip shows.
    if (m_closeRequested || (m_hadOwner && (m_owner == nullptr || !m_owner->isVisible()))) {
        End();
        return;
    }
    // Ticks count only while the tip is visible, so time spent hidden does not use up its life.
    if (!isVisible())
        return;
    ++m_ticks;
    // The product is computed in long long so that it cannot overflow. Example: with tickMs 30 and
    // limitMs 9999, tick 333 gives 9990 and the tip stays; tick 334 gives 10020 and it ends.
    if (static_cast<long long>(m_ticks) * m_timing.tickMs > m_timing.limitMs) {
        End();
        return;
    }
    // The user's state at the first tick while the tip shows; any change later ends it.
    const UserState now = ReadUserState();
    // The first visible tick records the baseline that later ticks compare against.
    if (!m_state)
        m_state = now;
    else if (now != *m_state)
        End();
}

void CBalloonMsgWnd::End()
{
    // A click and a tick may both reach End; the flag makes the second call do nothing.
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    hide();
    // deleteLater is used because End runs inside the tip's own event handlers and timer slot,
    // where deleting the widget at once would not be allowed.
    deleteLater();
}
