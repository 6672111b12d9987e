// Status texts and progress from any thread. On the user-interface thread they go straight to
// the status sink; on any other thread they are posted to it as thread messages (a status text
// as its own copy), so that workers never touch a window. With no user-interface thread (no
// pump installed) they are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/RunState.h"

// A posted or formatted status text keeps at most this many bytes, cut at a character boundary.
inline constexpr size_t kMaxStatusText = 511;

// String-table texts of the status bar.
inline constexpr uint32_t kIdsTimeRemaining = 50003;
inline constexpr uint32_t kIdsLookingForRobots = 50007;
inline constexpr uint32_t kIdsAnalyzingLink = 50010;
inline constexpr uint32_t kIdsDrawing = 50013;
inline constexpr uint32_t kIdsSaving = 50063;

// paneId: kStatusPaneMessage or kStatusPaneStats. On the user-interface thread a null or empty
// text shows the idle status text.
void SetStatusText(const char* text, uint32_t paneId = kStatusPaneMessage);
inline void SetStatusText(const std::string& text, uint32_t paneId = kStatusPaneMessage)
{
    SetStatusText(text.c_str(), paneId);
}
// The string-table text into pane 0; nothing when it does not load.
void SetStatusTextId(uint32_t id);
inline void ShowStatusText(const char* text)
{
    SetStatusText(text, kStatusPaneMessage);
}

// A percentage 0-100 (0 hides the bar); above 100 is ignored. On the user-interface thread the
// queued status and progress messages are discarded first, so stale ones do not follow.
void SetProgress(int percent, long extra = 0);
// The percentage last shown on the user-interface thread.
int GetShownProgress();

// Progress in steps: each step gets a sub-range of what is left of the bar, and the bar never
// moves back. Integer percentages, division truncating toward zero. Any thread.
void SetProgressRange(int from, int to);
void ReportProgress(int percent);
// last := 0 and the bar disappears; the sub-range stays.
void ResetProgress();
// The whole sub-range back to low 0, high 100, last 0 (start and end of a document command).
void ResetProgressRange();
struct ProgressRange {
    int low;
    int high;
    int last;
};
ProgressRange GetProgressRange();

// A step that runs inside the current sub-range and sets sub-ranges of its own: while the span
// exists, "what is left of the bar" ends at `to` per cent of the current sub-range instead of
// at 100, so the step's progress stays within its share; afterwards the sub-range is the one
// before (the bar keeps its place).
class CProgressSpan {
public:
    explicit CProgressSpan(int to);
    ~CProgressSpan();
    CProgressSpan(const CProgressSpan&) = delete;
    CProgressSpan& operator=(const CProgressSpan&) = delete;

private:
    ProgressRange m_range;
    int m_ceiling;
};

// A string-table text as a printf format for the arguments, cut like a posted text, into pane 0
// (ShowStatusFormat) or pane 9101 (ShowProgressTextFormat). Nothing when the text does not load.
void ShowStatusFormat(uint32_t id, ...);
void ShowProgressTextFormat(uint32_t id, ...);

// "MM:SS" below one hour, else "HH:MM:SS" with the total hours (90000 gives "25:00:00").
std::string FormatDuration(int64_t seconds);

// The crawl statistics with the estimated time left (at least 10 seconds) in pane 9101.
void ShowTimeRemaining(long found, long visited, int64_t elapsedSeconds);
// The text ShowTimeRemaining shows.
std::string FormatTimeRemaining(long found, long visited, int64_t elapsedSeconds);
