// CModelDisposal: finished roots are freed on the disposal's thread, at most capacity of them
// wait, the one past it is freed by the caller, and ending the disposal frees every root left.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "checking/ModelDisposal.h"
#include "checking/Validator.h"

namespace {

// A gate the freeing of a root waits at, so that roots pile up in the disposal.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int freed = 0;
    std::thread::id lastFreedOn;

    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class GatedRoot : public CValidator {
public:
    GatedRoot(Gate& gate, bool waits) : m_gate(gate), m_waits(waits) {}
    ~GatedRoot() override
    {
        std::unique_lock lock(m_gate.mutex);
        if (m_waits)
            m_gate.changed.wait(lock, [this] { return m_gate.open; });
        ++m_gate.freed;
        m_gate.lastFreedOn = std::this_thread::get_id();
    }

private:
    Gate& m_gate;
    bool m_waits;
};

int Freed(Gate& gate)
{
    std::lock_guard lock(gate.mutex);
    return gate.freed;
}

} // namespace

TEST(ModelDisposalTest, AtMostCapacityRootsWaitAndTheRestAreFreedByTheCallerAndAtTheEnd)
{
    Gate gate;
    {
        CModelDisposal disposal(2);
        // The first two are taken; the thread holds one at the gate, the other waits.
        disposal.Dispose(std::make_unique<GatedRoot>(gate, true));
        disposal.Dispose(std::make_unique<GatedRoot>(gate, true));
        EXPECT_EQ(Freed(gate), 0);
        // The third finds the disposal full: the caller frees it at once.
        disposal.Dispose(std::make_unique<GatedRoot>(gate, false));
        EXPECT_EQ(Freed(gate), 1);
        EXPECT_EQ(gate.lastFreedOn, std::this_thread::get_id());
        gate.Open();
    }
    // The end of the disposal frees what was still waiting, on the disposal's thread.
    EXPECT_EQ(Freed(gate), 3);
    EXPECT_NE(gate.lastFreedOn, std::this_thread::get_id());
}

TEST(ModelDisposalTest, WithoutADisposalARootIsFreedAtOnce)
{
    Gate gate;
    gate.Open();
    EndModelDisposal();
    DisposePageModel(std::make_unique<GatedRoot>(gate, false));
    EXPECT_EQ(Freed(gate), 1);
    BeginModelDisposal(1); // one checking thread: still none
    DisposePageModel(std::make_unique<GatedRoot>(gate, false));
    EXPECT_EQ(Freed(gate), 2);
    EXPECT_EQ(gate.lastFreedOn, std::this_thread::get_id());
    BeginModelDisposal(4);
    DisposePageModel(std::make_unique<GatedRoot>(gate, false));
    EndModelDisposal();
    EXPECT_EQ(Freed(gate), 3);
}
