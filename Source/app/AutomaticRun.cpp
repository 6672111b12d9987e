// The automatic run's steps.
#include "app/AutomaticRun.h"

#include "app/CmdLine.h"
#include "app/MapDoc.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"
#include "foundation/MessageTable.h"
#include "foundation/RunState.h"

// Formats the string-table text with the path and the optional detail, logs it with the numeric
// status, then writes the same text as the error line, so the log and stderr always show identical
// text.
void ReportRunStatus(int status, uint32_t textId, const std::string& document, const std::string& detail)
{
    std::string text = FormatStringTableText(textId, document.c_str(), detail.c_str());
    LogPrintf(LOG_STARTUP | LOG_ERRORS, "RunAutomatic: status %d: %s\n", status, text.c_str());
    WriteErrorLine(text);
}

int RunAutomatic(IAutomaticRunDocument& document, const CMapCmdLine& commandLine,
                 const std::function<bool()>& stopped)
{
    const std::string& path = commandLine.fileName;
    // The state is set to idle before any check, so every return below, even the first failure,
    // leaves the run idle.
    SetRunState(kRunIdle);
    // Without a current map nothing is updated; the run ends with status 3 and text 40903.
    if (!document.HasCurrentMap()) {
        ReportRunStatus(kStatusOpenFailed, 40903, path);
        return kStatusOpenFailed;
    }
    LogPrintf(LOG_STARTUP, "RunAutomatic: update %s\n", path.c_str());
    // A result of 0 counts as a crawl that did not run and is tested below together with the crawl
    // error.
    int ran = document.Update(kAutomaticUpdateMode);
    // stopped may be an empty function and is then never called; it is checked only here, so a
    // stop asked for during the save or publish does not end those steps.
    if (stopped && stopped()) {
        ReportRunStatus(kStatusStopped, 40909, path);
        return kStatusStopped;
    }
    // Page results (404, time-outs) are the check's findings; an error the crawl reported, a
    // crawl that did not run or a check without a map is a failed update.
    if (ran == 0 || document.GetCrawlError() != 0 || !document.HasCurrentMap()) {
        ReportRunStatus(kStatusUpdateFailed, 40904, path);
        return kStatusUpdateFailed;
    }
    LogPrintf(LOG_STARTUP, "RunAutomatic: save %s\n", path.c_str());
    if (!document.OnSaveDocument(path)) {
        ReportRunStatus(kStatusSaveFailed, 40905, path);
        return kStatusSaveFailed;
    }
    // Checked only after a successful save, so status 9 always means the document file itself was
    // written.
    if (!document.SavedReport()) {
        ReportRunStatus(kStatusReportFailed, 40910, path);
        return kStatusReportFailed;
    }
    // Publishing runs only with the Publish switch; its target is whatever plain parameter the
    // parser took, possibly empty.
    if (commandLine.publish) {
        LogPrintf(LOG_STARTUP, "RunAutomatic: publish %s\n", commandLine.publishTarget.c_str());
        if (!document.Publish(commandLine.publishTarget)) {
            ReportRunStatus(kStatusPublishFailed, 40906, path);
            return kStatusPublishFailed;
        }
    }
    LogPrintf(LOG_STARTUP, "RunAutomatic: status 0\n");
    return kStatusOk;
}
