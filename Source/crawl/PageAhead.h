// CPageAhead: the work a check does ahead of its crawl loop, on worker threads, for the pages the
// loop will collect next: each page's GET into a file of its own and, through the checking hook,
// the markup parse its check is expected to ask for. The loop takes a page's fetch when it
// reaches the page and the page's inputs are still those the fetch was made with; otherwise it
// fetches the page itself. Everything that changes the model stays on the loop's thread, in the
// loop's order: workers read only the inputs copied for them, so a check gives the same pages,
// links and issues whatever the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "crawl/BrowserControl.h"
#include "crawl/PageHeaders.h"

class CPage;

class CPageAhead {
public:
    // threads workers fetching through browser; at most 2 x threads pages are held ahead.
    CPageAhead(CBrowserControl& browser, int threads);
    // Stops the workers (a running transfer or parse ends at once, the parse's program killed)
    // and removes the files nobody took.
    ~CPageAhead();
    CPageAhead(const CPageAhead&) = delete;
    CPageAhead& operator=(const CPageAhead&) = delete;

    // On the loop's thread: queues the page's fetch with these option bits, unless it is queued
    // already or the queue is full. Only http and https pages.
    void Schedule(const CPage& page, uint32_t bits);
    // Whether the queue has room for more.
    bool HasRoom() const;
    // On the loop's thread: when the page's fetch was queued with the inputs it has now, waits
    // for it, moves its file to the page's own, enters its redirects into the page, and gives
    // its record. False (and the fetch dropped) otherwise.
    bool Take(CPage& page, uint32_t bits, CPageHeaders& out);
    // Ends every worker; later Schedule calls do nothing.
    void Stop();

private:
    struct Job;
    void WorkerMain();
    void Drop(Job& job);

    CBrowserControl& m_browser;
    size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs; // queued, running and done, in schedule order
    bool m_stopping = false;
    int64_t m_delayMs;
    std::mutex m_gate; // one fetch at a time under a server-load delay
    std::vector<std::thread> m_threads;
};

// The number of checking threads the "CheckThreads" setting asks for: the number of cores for
// 0 (and for a setting that cannot be one), else the setting, at most 64.
int GetCheckThreadCount();
