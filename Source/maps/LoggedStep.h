// A step of a map operation whose failures are logged with the step's text before they go on.
#pragma once

#include <new>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"

// Runs step: any failure is logged with failure, undone by cleanUp and thrown on (no memory as
// the static out-of-memory error).
template <class Step, class CleanUp> void RunLoggedStep(const char* failure, Step step, CleanUp cleanUp)
{
    try {
        step();
    } catch (CError*) {
        LogPrintf(LOG_ERRORS, "%s", failure);
        cleanUp();
        throw;
    } catch (const std::bad_alloc&) {
        LogPrintf(LOG_ERRORS, "%s", failure);
        cleanUp();
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
}

inline void NoCleanUp() {}
