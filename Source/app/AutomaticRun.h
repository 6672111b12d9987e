// The automatic run of a scheduled check: update the opened document (changed pages only),
// save it where it was, publish it when asked, and end with a status a scheduler can read.
#pragma once

#include <functional>
#include <string>

class CMapCmdLine;
class IAutomaticRunDocument;

// The process statuses of a run of the program.
enum AutomaticRunStatus : int {
    kStatusOk = 0,          // updated, saved, and published when asked
    kStatusStartFailed = 1, // start-up failed
    kStatusNothingToRun = 2,
    kStatusOpenFailed = 3,
    kStatusUpdateFailed = 4,
    kStatusSaveFailed = 5,
    kStatusPublishFailed = 6, // the document was saved
    kStatusLocked = 7,
    kStatusStopped = 8, // nothing saved after the stop
    kStatusReportFailed = 9, // the document was saved; its report (the map's pages) was not
};

// The update mode of an automatic run: the changed pages are checked again.
inline constexpr int kAutomaticUpdateMode = 2;

// Runs the steps on the opened document: the update (a crawl that did not run, reported an
// error or left no map fails it), the save under the command line's file name (a document
// saved without its report ends the run), the publish to its target. stopped tells whether a
// stop was asked for; a stop after the update saves nothing. Each step and the status are
// logged; a failure writes its status line (naming the document and the step) to stderr. Sets
// the run state idle first.
int RunAutomatic(IAutomaticRunDocument& document, const CMapCmdLine& commandLine,
                 const std::function<bool()>& stopped);

// Writes the status line of a failed run to stderr and the log (category 4): the string-table
// text id formatted with the document's path (and detail, when the text has a second field).
void ReportRunStatus(int status, uint32_t textId, const std::string& document, const std::string& detail = {});
