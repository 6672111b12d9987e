// The Qt event pump.
//
// Traps of Qt's event loop that shape this file:
// - processEvents(WaitForMoreEvents, ms) ignores WaitForMoreEvents when a time is given and
//   returns at once on an empty queue, so a wait loop around it spins. The wait blocks with
//   processEvents(WaitForMoreEvents) and no time, while a QTimer ends it after at most one step.
// - A nested QEventLoop::exec() returns at once after QCoreApplication::quit() and would then
//   spin; blocking processEvents keeps working, and the main exec() still ends afterwards.
// - removePostedEvents deletes the removed events, and with them their texts.
#include "platform/QtMessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <utility>

namespace {

QEvent::Type RegisteredType()
{
    int type = QEvent::registerEventType();
    if (type <= 0)
        throw std::runtime_error("no Qt event type left for the thread messages");
    return static_cast<QEvent::Type>(type);
}

QEvent::Type StatusEventType()
{
    static const QEvent::Type type = RegisteredType();
    return type;
}

QEvent::Type ProgressEventType()
{
    static const QEvent::Type type = RegisteredType();
    return type;
}

class CStatusEvent final : public QEvent {
public:
    CStatusEvent(uint32_t paneId, std::optional<std::string> text)
        : QEvent(StatusEventType()), paneId(paneId), text(std::move(text))
    {}
    uint32_t paneId;
    std::optional<std::string> text; // owned: freed with the event, also when it is removed
};

class CProgressEvent final : public QEvent {
public:
    CProgressEvent(int percent, long extra) : QEvent(ProgressEventType()), percent(percent), extra(extra) {}
    int percent;
    long extra;
};

// Lives on the user-interface thread; other threads reach it only through postEvent.
class CMessageReceiver final : public QObject {
public:
    IThreadMessageTarget* target = nullptr;

    bool event(QEvent* e) override
    {
        if (e->type() == StatusEventType()) {
            if (target) {
                auto* status = static_cast<CStatusEvent*>(e);
                target->OnStatusMessage(status->paneId, std::move(status->text));
            }
            return true;
        }
        if (e->type() == ProgressEventType()) {
            if (target) {
                auto* progress = static_cast<CProgressEvent*>(e);
                target->OnProgressMessage(progress->percent, progress->extra);
            }
            return true;
        }
        return QObject::event(e);
    }
};

class CQtMessagePump final : public IMessagePump {
public:
    CQtMessagePump()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            throw std::logic_error("the Qt message pump needs the application object");
        m_uiThread = app->thread();
        // Registered before any other thread can post.
        StatusEventType();
        ProgressEventType();
        m_receiver = new CMessageReceiver;
    }

    ~CQtMessagePump() override
    {
        // The last owner may be another thread: the receiver then goes with the next event pass.
        if (QThread::currentThread() == m_uiThread)
            delete m_receiver.data();
        else if (m_receiver)
            m_receiver->deleteLater();
    }

    void SetMessageTarget(IThreadMessageTarget* target) override { m_receiver->target = target; }

    bool IsUiThread() const override
    {
        QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    void DispatchPending(int timeoutMs) override
    {
        if (timeoutMs < 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, timeoutMs);
    }

    void WaitForEvents(int maxMs) override
    {
        QTimer step;
        step.setSingleShot(true);
        step.start(maxMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    void WakeUp() override
    {
        // Thread-safe, and remembered when the user-interface thread is not blocked yet.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_uiThread))
            dispatcher->wakeUp();
    }

    void PostStatus(uint32_t paneId, std::optional<std::string> text) override
    {
        QCoreApplication::postEvent(m_receiver.data(), new CStatusEvent(paneId, std::move(text)));
    }

    void PostProgress(int percent, long extra) override
    {
        QCoreApplication::postEvent(m_receiver.data(), new CProgressEvent(percent, extra));
    }

    void DiscardStatusMessages() override
    {
        // Never type 0, which would remove every event of the receiver.
        QCoreApplication::removePostedEvents(m_receiver.data(), StatusEventType());
        QCoreApplication::removePostedEvents(m_receiver.data(), ProgressEventType());
    }

private:
    QThread* m_uiThread = nullptr;
    QPointer<CMessageReceiver> m_receiver;
};

} // namespace

std::unique_ptr<IMessagePump> CreateQtMessagePump()
{
    return std::make_unique<CQtMessagePump>();
}
