// A scripted line-protocol TCP server on 127.0.0.1 for the socket and WHOIS tests, and two
// ports that misbehave on purpose: one that refuses, one whose connections never complete.
//
// Each connection reads one request (up to its "\r\n", or until the client stops sending),
// logs it, then answers as scripted. One thread per connection; Stop() (also the destructor)
// ends them all promptly, also those that hold their connection open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TcpTestServer {
public:
    enum class Behaviour {
        Answer,      // send the answer, then close
        CloseAtOnce, // close without reading or sending
        Hold,        // send the answer, then keep the connection open until Stop()
        Flood,       // send the answer, then `flood` again and again until the client goes
        Reset,       // send the answer, then reset the connection
    };
    struct Script {
        Script(Behaviour what = Behaviour::Answer, std::string answerText = {}, std::string floodText = {})
            : behaviour(what), answer(std::move(answerText)), flood(std::move(floodText))
        {
        }
        Behaviour behaviour;
        std::string answer;
        std::string flood;
    };

    explicit TcpTestServer(Script script);
    ~TcpTestServer();
    TcpTestServer(const TcpTestServer&) = delete;
    TcpTestServer& operator=(const TcpTestServer&) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }
    // The request bytes of each connection that sent one, in arrival order.
    std::vector<std::string> Requests() const;
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd);

    Script m_script;
    int m_listener = -1;
    int m_wake = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_workers;
};

// A port of 127.0.0.1 bound but not listening while the object lives: connections are refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A listener of 127.0.0.1 that never accepts, with its backlog filled so that a further
// connection attempt stays unanswered. Stalled() is false where the kernel completes it anyway.
class StalledPort {
public:
    StalledPort();
    ~StalledPort();
    StalledPort(const StalledPort&) = delete;
    StalledPort& operator=(const StalledPort&) = delete;
    uint16_t Port() const { return m_port; }
    bool Stalled() const { return m_stalled; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    uint16_t m_port = 0;
    bool m_stalled = false;
};
