// Shared helpers of the XML layer's tests: catching the layer's errors and reading the debug log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

// Runs the action and returns the CError it throws (null when it throws none).
inline CErrorHolder CatchError(const std::function<void()>& action)
{
    try {
        action();
    } catch (CError* error) {
        return CErrorHolder(error);
    }
    return nullptr;
}

// The error of the action when it is of type T; a failure otherwise.
template <typename T> T* ExpectError(CErrorHolder& holder, const std::function<void()>& action)
{
    holder = CatchError(action);
    EXPECT_NE(dynamic_cast<T*>(holder.get()), nullptr) << (holder ? holder->GetText() : "no error");
    return dynamic_cast<T*>(holder.get());
}

// Error lines of the debug log, written into a folder of the test's own while it lives.
class ScopedErrorLog {
public:
    ScopedErrorLog()
    {
        ::setenv("QUORVALE_LOG_DIR", m_folder.Path().c_str(), 1);
        EnableLogging(LOG_ERRORS);
    }
    ~ScopedErrorLog()
    {
        DisableLogging();
        ::unsetenv("QUORVALE_LOG_DIR");
    }
    ScopedErrorLog(const ScopedErrorLog&) = delete;
    ScopedErrorLog& operator=(const ScopedErrorLog&) = delete;

    std::string Text() const { return ReadFileBytes(m_folder / "Kelvor.log"); }

private:
    TempDir m_folder;
};
