// The browser child and its DevTools pipe.
#include "HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"
#include "platform/sgml/program/Descriptors.h"

namespace {

// No single step of a test takes this long unless the browser is stuck.
constexpr auto kStepBound = std::chrono::seconds(60);

// True only for a non-empty path that stat resolves to a regular file the process may execute.
// stat follows symbolic links, so a link to the browser binary passes, while a directory with its
// execute bit set does not.
bool IsExecutable(const std::string& path)
{
    struct stat facts {};
    return !path.empty() && ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Ok treats any object with an "__error" member as failed, so each failure of Call is built here.
// Start reads the text back out of this member for its error message.
QJsonObject Failure(const QString& text)
{
    QJsonObject result;
    result["__error"] = text;
    return result;
}

} // namespace

// If QV_CHROMIUM is set but names no executable file, the result is "" and /usr/bin/chromium is
// not tried. A variable set to the empty string counts as unset.
std::string HeadlessChromium::FindProgram()
{
    if (const char* given = std::getenv("QV_CHROMIUM"); given != nullptr && *given != '\0')
        return IsExecutable(given) ? given : std::string();
    return IsExecutable("/usr/bin/chromium") ? "/usr/bin/chromium" : std::string();
}

// The profile folder is removed and rebuilt first, so each start has a fresh profile and home. The
// filesystem errors collected in ec are not checked here.
bool HeadlessChromium::Start(const std::string& program, const std::string& profileFolder, const std::string& logFile,
                             int width, int height, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(profileFolder, ec);
    fs::create_directories(profileFolder + "/profile", ec);
    fs::create_directories(profileFolder + "/home", ec);

    // --remote-debugging-pipe makes the browser read DevTools commands on its descriptor 3 and
    // write answers on 4; the child branch below puts the pipe ends there. For example, width 1280
    // and height 800 give "--window-size=1280,800".
    std::vector<std::string> args = {program,
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--no-default-browser-check",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--disable-dev-shm-usage",
                                           "--mute-audio",
                                           "--user-data-dir=" + profileFolder + "/profile",
                                           "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                           "--remote-debugging-pipe",
                                           "about:blank"};
    // The browser's own files stay in the test's folder; no proxy reaches the loopback pages.
    std::vector<std::string> environment = end_to_end::ChildEnvironment(
        [](const std::string& name) {
            // Any name containing "proxy" or "PROXY" matches, for example http_proxy and
            // HTTPS_PROXY.
            return name == "HOME" || name == "XDG_CONFIG_HOME" || name == "XDG_CACHE_HOME" ||
                   name.find("proxy") != std::string::npos || name.find("PROXY") != std::string::npos;
        },
        {"HOME=" + profileFolder + "/home", "XDG_CONFIG_HOME=" + profileFolder + "/home/.config",
         "XDG_CACHE_HOME=" + profileFolder + "/home/.cache"});
    std::vector<char*> argv = end_to_end::ExecStrings(args);
    std::vector<char*> envp = end_to_end::ExecStrings(environment);

    // commands carries messages from the test to the browser and answers carries the replies.
    // O_CLOEXEC keeps all four ends out of the exec'd browser except the two duplicated onto 3 and
    // 4.
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        error = "no pipe";
        return false;
    }
    // If the log cannot be opened, log is -1 and the child keeps the test's own stdout and stderr.
    // O_CLOEXEC closes this descriptor at exec; only its copies on 1 and 2 stay open.
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The child only rearranges descriptors and execs. Status 127 is the usual exit status for a
    // command that could not be run.
    m_pid = ::fork();
    if (m_pid == 0) {
        // Above every descriptor the browser is given, then in place (dup2 clears close-on-exec).
        int in = ::fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
        // Example of the clash this avoids: if answers[1] were itself 3, dup2(in, 3) would close
        // it before it could be copied onto 4.
        int out = ::fcntl(answers[1], F_DUPFD_CLOEXEC, 10);
        ::dup2(in, 3);
        ::dup2(out, 4);
        // Standard input comes from /dev/null, so the browser cannot read the test's input.
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    // The parent closes the child's pipe ends. If answers[1] stayed open here, a read on
    // m_fromBrowser would never see the end of the pipe after the browser exits.
    if (log >= 0)
        ::close(log);
    m_toBrowser = commands[1];
    m_fromBrowser = answers[0];
    if (m_pid < 0) {
        error = "fork failed";
        return false;
    }

    // The first command also shows whether the browser started: if it exits, Receive sees the
    // pipe's end and the error points to the log. createTarget and attachToTarget run at browser
    // level because no session exists yet. flatten lets later page commands travel on this same
    // pipe, tagged with sessionId.
    QJsonObject target = Call("Target.createTarget", {{"url", "about:blank"}}, true);
    if (!Ok(target)) {
        error = "the browser did not answer: " + target["__error"].toString().toStdString() + " (see " + logFile + ")";
        return false;
    }
    QJsonObject attached =
        Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, true);
    // On failure sessionId is absent and m_session stays empty, so the one check below covers both
    // cases.
    m_session = attached["sessionId"].toString();
    if (!Ok(attached) || m_session.isEmpty()) {
        error = "no page session";
        return false;
    }
    QJsonObject metrics{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
    // Page.enable is what makes Page.loadEventFired arrive for WaitForLoad. With a
    // deviceScaleFactor of 1, one CSS pixel is one screenshot pixel.
    if (!Ok(Call("Page.enable")) || !Ok(Call("Emulation.setDeviceMetricsOverride", metrics))) {
        error = "the page did not start";
        return false;
    }
    return true;
}

// Browser.close is sent without waiting for its answer. Closing m_toBrowser then gives the browser
// the end of its command pipe. The browser's exit is polled every 20 ms for up to 20 s; after that
// it is killed and waited for, so no zombie process is left. m_pid stays -1 when Start was never
// called.
HeadlessChromium::~HeadlessChromium()
{
    if (m_pid <= 0)
        return;
    if (m_toBrowser >= 0) {
        Send(QJsonObject{{"id", m_nextId++}, {"method", "Browser.close"}});
        ::close(m_toBrowser);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    // waitpid returns 0 while the child still runs; an error (-1) also ends the loop.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_fromBrowser >= 0)
        ::close(m_fromBrowser);
}

// Each message is compact JSON followed by one NUL byte, which is how the pipe separates messages.
bool HeadlessChromium::Send(const QJsonObject& message)
{
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    return sgml_program::WriteExact(m_toBrowser, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A read can hold part of a message or several messages, so raw bytes collect in m_pending. Each
// call takes out only the text up to the first NUL and leaves the rest for the next call. The
// deadline comes from the caller (Call or WaitForEvent). Text that is not a JSON object yields an
// empty object, which both callers skip because it has neither an id nor a method.
bool HeadlessChromium::Receive(QJsonObject& message)
{
    for (;;) {
        size_t end = m_pending.find('\0');
        if (end != std::string::npos) {
            QJsonDocument doc = QJsonDocument::fromJson(QByteArray(m_pending.data(), static_cast<qsizetype>(end)));
            m_pending.erase(0, end + 1);
            message = doc.object();
            return true;
        }
        // The remaining time is rounded down to milliseconds, so less than 1 ms left counts as
        // expired. Otherwise poll waits at most the time left, for example 1500 ms.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{m_fromBrowser, POLLIN, 0};
        int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[65536];
        ssize_t got = ::read(m_fromBrowser, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means the browser closed its end of the answer pipe, usually because it
        // exited.
        if (got <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(got));
    }
}

// Ids rise from m_nextId, a counter the destructor's Browser.close also uses. The deadline is
// reset for each command. Answers with another id are dropped, while events are queued in
// m_events, so a load event that arrives while Page.navigate's answer is awaited still reaches
// WaitForEvent.
QJsonObject HeadlessChromium::Call(const QString& method, const QJsonObject& params, bool browserLevel)
{
    const int id = m_nextId++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (!browserLevel)
        message["sessionId"] = m_session;
    if (!Send(message))
        return Failure("the pipe is closed");
    m_deadline = std::chrono::steady_clock::now() + kStepBound;
    QJsonObject answer;
    while (Receive(answer)) {
        if (answer.contains("id") && answer["id"].toInt() == id) {
            if (answer.contains("error"))
                return Failure(method + ": " + QJsonDocument(answer["error"].toObject()).toJson(QJsonDocument::Compact));
            return answer["result"].toObject();
        }
        if (answer.contains("method"))
            m_events.push_back(answer);
    }
    return Failure(method + ": no answer");
}

// Queued events are drained first, and those that do not match are dropped, including events of
// other sessions. After that, new messages are read until a match arrives or one kStepBound passes
// for the whole wait; command answers read here are discarded.
bool HeadlessChromium::WaitForEvent(const QString& method)
{
    m_deadline = std::chrono::steady_clock::now() + kStepBound;
    for (;;) {
        while (!m_events.empty()) {
            QJsonObject event = m_events.front();
            m_events.pop_front();
            if (event["method"].toString() == method && event["sessionId"].toString() == m_session)
                return true;
        }
        QJsonObject message;
        if (!Receive(message))
            return false;
        if (message.contains("method"))
            m_events.push_back(message);
    }
}

bool HeadlessChromium::WaitForLoad()
{
    return WaitForEvent("Page.loadEventFired");
}

bool HeadlessChromium::Navigate(const std::string& address)
{
    // Dropping queued events first means a load event left over from the previous page cannot
    // satisfy the wait below.
    ForgetEvents();
    QJsonObject result = Call("Page.navigate", {{"url", QString::fromStdString(address)}});
    // Page.navigate can succeed as a command and still report a failed load through errorText.
    if (!Ok(result) || result.contains("errorText"))
        return false;
    return WaitForLoad();
}

QJsonValue HeadlessChromium::Evaluate(const std::string& expression)
{
    QJsonObject result = Call("Runtime.evaluate", {{"expression", QString::fromStdString(expression)},
                                                   {"returnByValue", true},
                                                   {"awaitPromise", true}});
    // Undefined (rather than null) marks both a failed call and a thrown exception. An expression
    // whose value is undefined also comes back as Undefined, because its result has no "value"
    // member.
    if (!Ok(result) || result.contains("exceptionDetails"))
        return QJsonValue(QJsonValue::Undefined);
    return result["result"].toObject()["value"];
}

bool HeadlessChromium::Click(double x, double y)
{
    // Events are dropped before the click so that a following WaitForLoad waits only for a load
    // the click started.
    ForgetEvents();
    bool ok = Ok(Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}));
    QJsonObject mouse{{"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}};
    mouse["type"] = "mousePressed";
    // The && short-circuits, so after one failed event the rest are not sent.
    ok = ok && Ok(Call("Input.dispatchMouseEvent", mouse));
    mouse["type"] = "mouseReleased";
    return ok && Ok(Call("Input.dispatchMouseEvent", mouse));
}

bool HeadlessChromium::Screenshot(const std::string& pngPath)
{
    QJsonObject result = Call("Page.captureScreenshot", {{"format", "png"}});
    if (!Ok(result))
        return false;
    // A missing "data" member decodes to no bytes, and the method then returns false even though
    // an empty file was created.
    QByteArray png = QByteArray::fromBase64(result["data"].toString().toLatin1());
    std::ofstream out(pngPath, std::ios::binary);
    out.write(png.constData(), png.size());
    return static_cast<bool>(out) && !png.isEmpty();
}
