// The dialog closer as a switch of the process-wide quiet mode.
#include "crawl/DialogCloser.h"

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "platform/QuietMode.h"

void StartDialogCloser()
{
    LogPrintf(LOG_TRACE, "StartDialogCloser\n");
    SetQuietMode(true);
}

void StopDialogCloser()
{
    // An automatic run stays quiet to its end: nobody is there to answer.
    if (!IsQuietMode() || IsAutomaticRun())
        return;
    LogPrintf(LOG_TRACE, "StopDialogCloser\n");
    SetQuietMode(false);
}
