// The user-interface operation depth.
#include "app/UiOperationScope.h"

#include "foundation/Error.h"

namespace {

// User-interface thread only.
int g_depth = 0;
std::function<void()> g_outermostEnd;

} // namespace

CUiOperationScope::CUiOperationScope()
{
    ++g_depth;
}

CUiOperationScope::~CUiOperationScope()
{
    if (--g_depth != 0 || !g_outermostEnd)
        return;
    try {
        g_outermostEnd();
    } catch (...) {
        LogAndDropCurrentException("CUiOperationScope");
    }
}

int CUiOperationScope::Depth()
{
    return g_depth;
}

void CUiOperationScope::SetOutermostEndHook(std::function<void()> hook)
{
    g_outermostEnd = std::move(hook);
}
