// The dialog closer as a switch of the process-wide quiet mode.
#include "crawl/DialogCloser.h"

#include "foundation/DebugLog.h"
#include "platform/QuietMode.h"

void StartDialogCloser()
{
    LogPrintf(LOG_TRACE, "StartDialogCloser\n");
    SetQuietMode(true);
}

void StopDialogCloser()
{
    if (!IsQuietMode())
        return;
    LogPrintf(LOG_TRACE, "StopDialogCloser\n");
    SetQuietMode(false);
}
