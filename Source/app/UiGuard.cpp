// The guard of the user-interface handlers.
#include "app/UiGuard.h"

#include <atomic>
#include <exception>
#include <new>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"

namespace {

constexpr unsigned kIconError = 0x10;

std::atomic<bool> g_memoryErrorReported{false};

void ReportInternalError() noexcept
{
    try {
        CInternalError(QV_SOURCE_FILE, __LINE__).ReportError(kIconError);
    } catch (...) {
        LogAndDropCurrentException("RunGuarded");
    }
}

} // namespace

// The memory error is shown once: a second report could itself fail for want of memory.
void ReportMemoryError() noexcept
{
    if (g_memoryErrorReported.exchange(true))
        return;
    try {
        CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__)->ReportError(kIconError);
    } catch (...) {
        LogAndDropCurrentException("RunGuarded");
    }
}

bool RunGuarded(const std::function<void()>& work) noexcept
{
    CUiOperationScope scope;
    try {
        work();
        return true;
    } catch (CError* e) {
        CErrorHolder held(e);
        if (CMemFullError::IsSafeError(e)) {
            ReportMemoryError();
        } else {
            try {
                held->ReportError(kIconError);
            } catch (...) {
                LogAndDropCurrentException("RunGuarded");
            }
        }
    } catch (const std::bad_alloc&) {
        ReportMemoryError();
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "RunGuarded: caught exception %s\n", e.what());
        ReportInternalError();
    } catch (...) {
        LogPrintf(LOG_ERRORS, "RunGuarded: caught unexpected exception\n");
        ReportInternalError();
    }
    return false;
}
