// Nested waits of the web engine.
#include "engines/browser/EngineWaits.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>

#include <algorithm>
#include <memory>

#include "foundation/RunState.h"

namespace {

// How long each nested loop of CEngineWait::Run lasts before done() is asked again.
constexpr int kPollMs = 20;
// SettleAndGrab waits this long before its first grab, then one step between grabs, never past
// kSettleMaxMs in all.
constexpr int kSettleFirstMs = 500;
constexpr int kSettleStepMs = 100;
constexpr int kSettleMaxMs = kRendererSettleMs;

} // namespace

std::string EngineText(const QString& text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QChar c = clean[i];
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            clean[i] = QChar(QChar::ReplacementCharacter);
    }
    return clean.toStdString();
}

CEngineWait::CEngineWait(std::function<bool()> done) : m_done(std::move(done)) {}

bool CEngineWait::Run(int timeoutMs, const QObject* guard)
{
    QPointer<const QObject> watched(guard);
    bool guarded = guard != nullptr;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // The guard first: a caller that is told done uses what the guard watches.
        if (guarded && watched.isNull())
            return false;
        // done() is asked before the time limit, so a result that arrived during the last poll
        // still counts.
        if (m_done())
            return true;
        if (IsStoppingOrExiting(GetRunState()))
            return false;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs)
            return false;
        // A short nested loop keeps every event flowing.
        QEventLoop loop;
        // The timer quits the loop after kPollMs even when no event comes, so the guard, a stop
        // and the time limit are checked at least that often.
        QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

std::optional<std::string> RunScriptOnPage(QWebEnginePage* page, std::string_view js, int timeoutMs)
{
    if (page == nullptr)
        return std::nullopt;
    // The callback may come after the time-out, when this frame is gone: it owns its state.
    struct Result {
        bool done = false;
        QVariant value;
    };
    // Shared with the callback, so a late answer writes into state that still exists after this
    // function has returned.
    auto result = std::make_shared<Result>();
    QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(QString::fromUtf8(js.data(), static_cast<qsizetype>(js.size())),
                        QWebEngineScript::ApplicationWorld, [result](const QVariant& value) {
                            result->done = true;
                            result->value = value;
                        });
    CEngineWait wait([&result] { return result->done; });
    // A time-out, a page that went, or an invalid or null result all give nothing; any other value
    // is turned into text by QVariant::toString.
    if (!wait.Run(timeoutMs, page) || !result->value.isValid() || result->value.isNull())
        return std::nullopt;
    return EngineText(result->value.toString());
}

BrowserImage GrabWidget(QWidget* widget)
{
    BrowserImage out;
    QPixmap pixmap = widget->grab();
    QImage image = pixmap.toImage();
    QSize logical = widget->size();
    // On a high-DPI screen the grab is in device pixels, e.g. a 200x100 widget at scale 2 gives
    // 400x200, which is scaled back to 200x100.
    if (image.size() != logical)
        image = image.scaled(logical, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_RGB32);
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] = row[x] | 0xFF000000u;
    }
    return out;
}

std::optional<BrowserImage> SettleAndGrab(QWidget* widget)
{
    QPointer<QWidget> guard(widget);
    if (widget == nullptr || IsStoppingOrExiting(GetRunState()))
        return std::nullopt;
    // A grab right after the load is white: give the compositor time to draw.
    QElapsedTimer clock;
    clock.start();
    CEngineWait first([&clock] { return clock.elapsed() >= kSettleFirstMs; });
    // No time limit: only a stop, an exit or the widget going ends this wait early, and each of
    // those gives nothing.
    if (!first.Run(-1, widget))
        return std::nullopt;
    BrowserImage previous = GrabWidget(widget);
    while (clock.elapsed() < kSettleMaxMs) {
        // Capped so the last step ends at kSettleMaxMs, e.g. with 1950 ms elapsed and a cap of
        // 2000 the step ends at 2000, not 2050.
        qint64 next = std::min<qint64>(clock.elapsed() + kSettleStepMs, kSettleMaxMs);
        CEngineWait step([&clock, next] { return clock.elapsed() >= next; });
        if (!step.Run(-1, widget))
            return guard.isNull() || IsStoppingOrExiting(GetRunState()) ? std::nullopt
                                                                        : std::optional<BrowserImage>(previous);
        BrowserImage current = GrabWidget(widget);
        // Two grabs a step apart that match pixel for pixel mean the picture has settled.
        if (current.pixels == previous.pixels)
            return current;
        previous = std::move(current);
    }
    // The cap passed without two matching grabs: the latest grab is returned.
    return previous;
}
