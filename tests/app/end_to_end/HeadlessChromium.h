// Headless Chromium for the tests that look at the reports as a person would: the browser runs
// as a child process with a fresh profile and is driven through its DevTools protocol over a
// pipe (JSON messages ended by a NUL byte, on the child's descriptors 3 and 4).
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <deque>
#include <string>

class HeadlessChromium {
public:
    // The browser program: $QV_CHROMIUM when set, else /usr/bin/chromium; "" when neither is an
    // executable file.
    static std::string FindProgram();

    // Starts the browser with its profile in profileFolder (made empty) and a page of width x
    // height; its own output goes to logFile. False, with the reason, when it did not start.
    bool Start(const std::string& program, const std::string& profileFolder, const std::string& logFile,
               int width, int height, std::string& error);
    // Closes the browser (and kills it when it does not end).
    ~HeadlessChromium();

    // A command of the page's session (or of the browser with browserLevel); its result. A
    // protocol error, an end of the pipe or no answer within the bound fails the test (through
    // the returned "error" member, which callers check with Ok).
    QJsonObject Call(const QString& method, const QJsonObject& params = {}, bool browserLevel = false);
    static bool Ok(const QJsonObject& result) { return !result.contains("__error"); }

    // Goes to the address and waits for the page's load event.
    bool Navigate(const std::string& address);
    // The value of a script expression evaluated in the page (awaiting a promise).
    QJsonValue Evaluate(const std::string& expression);
    // A real click of the left mouse button at the point (viewport coordinates); when it starts a
    // navigation, WaitForLoad then waits for the new page (events before the click are dropped).
    bool Click(double x, double y);
    bool WaitForLoad();
    // The visible part of the page as a PNG file.
    bool Screenshot(const std::string& pngPath);

private:
    bool Send(const QJsonObject& message);
    // The next message from the browser; false at the end of the pipe or past the bound.
    bool Receive(QJsonObject& message);
    bool WaitForEvent(const QString& method);
    void ForgetEvents() { m_events.clear(); }

    pid_t m_pid = -1;
    int m_toBrowser = -1;
    int m_fromBrowser = -1;
    int m_nextId = 1;
    QString m_session;
    std::string m_pending;
    std::deque<QJsonObject> m_events;
    std::chrono::steady_clock::time_point m_deadline;
};
