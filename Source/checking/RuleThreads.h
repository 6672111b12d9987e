// Helper threads that share one page's rule selections while a check runs on several threads.
// A page's rules are independent reads of its finished model: each distinct expression is
// evaluated once, on whichever thread takes it, and the runner then applies the results on its
// own thread in rule order, so the issues, their order and every rule's state are those of the
// sequential run. The crawl loop starts the helpers with its checking threads and ends them with
// it; without helpers (one thread, or outside a crawl) every task runs on the caller.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CRuleThreads {
public:
    // helpers threads besides the caller.
    explicit CRuleThreads(int helpers);
    // Ends the helpers; a batch never outlives the call that ran it.
    ~CRuleThreads();
    CRuleThreads(const CRuleThreads&) = delete;
    CRuleThreads& operator=(const CRuleThreads&) = delete;

    // Runs task(0) ... task(count - 1) on the helpers and the calling thread and returns once
    // every one has ended; the first exception a task threw is thrown again here. One batch at a
    // time: a second caller meanwhile runs its tasks itself.
    void Run(size_t count, const std::function<void(size_t)>& task);

private:
    void HelperMain();
    // Takes and runs tasks of the current batch until none is left.
    void Work();

    std::mutex m_batchMutex; // held by the caller of a batch
    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_ended;
    const std::function<void(size_t)>* m_task = nullptr;
    size_t m_count = 0;
    size_t m_next = 0;        // the next task to take
    size_t m_running = 0;     // tasks taken and not yet ended
    uint64_t m_batch = 0;     // counts batches, so that each helper joins each batch once
    std::exception_ptr m_failure;
    bool m_ending = false;
    std::vector<std::thread> m_helpers;
};

// The process's helpers while a check runs on threads > 1 (threads - 1 helpers); none for 1.
// Called by the crawl loop at its start and end, on the loop's thread.
void BeginRuleThreads(int threads);
void EndRuleThreads();
// The helpers when they run, else null.
CRuleThreads* GetRuleThreads();
