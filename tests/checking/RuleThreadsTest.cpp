// The rule threads: every task of a batch runs once, whoever takes it; a task's exception comes
// back to the caller and the threads go on; a second caller meanwhile runs its own tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "checking/RuleThreads.h"

TEST(RuleThreads, EveryTaskRunsOnceAndAFailureReachesTheCaller)
{
    for (int helpers : {0, 1, 7}) {
        CRuleThreads threads(helpers);
        for (size_t count : {0u, 1u, 2u, 1000u}) {
            std::vector<std::atomic<int>> runs(count);
            threads.Run(count, [&runs](size_t i) { runs[i].fetch_add(1); });
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i].load(), 1) << helpers << " helpers, task " << i << " of " << count;
        }
        EXPECT_THROW(threads.Run(100,
                                 [](size_t i) {
                                     if (i == 42)
                                         throw std::runtime_error("task 42");
                                 }),
                     std::runtime_error);
        std::atomic<int> after{0};
        threads.Run(50, [&after](size_t) { after.fetch_add(1); });
        EXPECT_EQ(after.load(), 50);
    }
}

TEST(RuleThreads, CallersAtOnceEachGetTheirOwnTasksDone)
{
    CRuleThreads threads(3);
    constexpr int kCallers = 4;
    std::vector<std::vector<int>> results(kCallers, std::vector<int>(500));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&threads, &results, c] {
            for (int round = 0; round < 20; ++round)
                threads.Run(results[c].size(), [&results, c](size_t i) { results[c][i] += c + 1; });
        });
    for (std::thread& caller : callers)
        caller.join();
    for (int c = 0; c < kCallers; ++c)
        for (int value : results[c])
            ASSERT_EQ(value, 20 * (c + 1));
}
