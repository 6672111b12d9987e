// Page models freed on a thread of their own while a check runs on several threads: taking a
// finished root apart (its model document, the name index, the text statistics) is a share of
// every page's time on the crawl loop's thread that nothing later waits for. A root handed over
// holds nothing of the site model (its page is only borrowed and never read again), so freeing it
// on another thread changes no result. At most capacity roots wait; the one past it is freed by
// the caller, so the models alive stay bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CValidator;

class CModelDisposal {
public:
    explicit CModelDisposal(size_t capacity);
    // Frees every root still waiting, then ends the thread.
    ~CModelDisposal();
    CModelDisposal(const CModelDisposal&) = delete;
    CModelDisposal& operator=(const CModelDisposal&) = delete;

    // Takes a finished root to free later; frees it at once when capacity roots wait already.
    void Dispose(std::unique_ptr<CValidator> root);

private:
    void ThreadMain();

    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<CValidator>> m_waiting;
    size_t m_freeing = 0; // roots the thread has taken and not yet freed
    bool m_ending = false;
    std::thread m_thread;
};

// The process's disposal while a check runs on threads > 1 (capacity threads - 1); none for 1.
// Called by the crawl loop at its start and end, on the loop's thread.
void BeginModelDisposal(int threads);
void EndModelDisposal();
// Hands a finished root to the disposal when one runs; frees it now otherwise.
void DisposePageModel(std::unique_ptr<CValidator> root);
