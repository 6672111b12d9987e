// The screen-saver inhibitor over D-Bus. Each call waits at most 100 ms; without a session bus or
// the service nothing is held, which is logged once.
#include "app/window/DBusScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdint>

#include "app/UiText.h"
#include "foundation/DebugLog.h"

namespace {

// Each call below blocks the caller for at most this long, so a slow or absent service holds up
// Inhibit or UnInhibit by 100 ms at most.
constexpr int kCallTimeoutMs = 100;
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

class CDBusScreenSaverInhibitor final : public IScreenSaverInhibitor {
public:
    // Calls the service's Inhibit with the product name as the application and a fixed reason; the
    // first reply argument is the cookie that UnInhibit must send back.
    bool Inhibit() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return Unavailable("no session bus");
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << UiText(kIdsProductName) << QStringLiteral("A site check is running");
        QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        // An error reply, a timeout or a reply without arguments all count as unavailable, and the
        // reply's error message becomes the logged reason.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return Unavailable(reply.errorMessage().toStdString().c_str());
        // Only the latest cookie is kept, so UnInhibit releases the hold taken by the most recent
        // successful Inhibit.
        m_cookie = reply.arguments().front().toUInt();
        return true;
    }

    void UnInhibit() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << m_cookie;
        QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        // Unlike Inhibit's notice, every failed UnInhibit is logged, and at LOG_ERRORS.
        if (reply.type() != QDBusMessage::ReplyMessage)
            LogPrintf(LOG_ERRORS, "ScreenSaver: UnInhibit failed: %s\n", reply.errorMessage().toUtf8().constData());
    }

private:
    bool Unavailable(const char* why)
    {
        // A function-local static is shared by every inhibitor in the process, so only the first
        // failure is logged, whichever instance hits it.
        static bool s_logged = false;
        if (!s_logged) {
            s_logged = true;
            LogPrintf(LOG_WINDOWS, "ScreenSaver: the screen saver cannot be held off: %s\n", why);
        }
        return false;
    }

    uint32_t m_cookie = 0;
};

} // namespace

std::unique_ptr<IScreenSaverInhibitor> CreateDBusScreenSaverInhibitor()
{
    return std::make_unique<CDBusScreenSaverInhibitor>();
}
