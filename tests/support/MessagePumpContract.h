// What every event pump must do, as value-parameterised cases (tests/foundation/
// MessagePumpContractTest.cpp): a suite instantiates MessagePumpContract with a factory of its
// pump, called on the test thread, which becomes the user-interface thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/MessagePumps.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "foundation/StatusSink.h"
#include "support/TestWorkers.h"

using PumpFactory = std::shared_ptr<IMessagePump> (*)();

class MessagePumpContract : public ::testing::TestWithParam<PumpFactory> {
protected:
    MessagePumpContract() { m_runState.Set(kRunIdle); }
    ~MessagePumpContract() override
    {
        m_sink.onEntry = nullptr;
        DiscardStatusMessages();
    }

    static void FromOtherThread(const std::function<void()>& fn)
    {
        std::thread thread(fn);
        thread.join();
    }

    std::shared_ptr<IMessagePump> m_pump = GetParam()();
    CScopedMessagePump m_installed{m_pump};
    CRunState m_runState;
    CScopedRunState m_stateScope{m_runState};
    CRecordingStatusSink m_sink;
    CScopedStatusSink m_sinkScope{&m_sink};
};

