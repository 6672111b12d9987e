// Building a page's annotated source view: the page is checked again to rebuild its model (a
// model-only check that leaves the site model alone), the view template is applied to the model,
// and the page's decoded source is spliced into the result with the page's issues.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WorkerThread.h"
#include "maps/sourceview/SourceViewWriter.h"

class CPage;

// The view file's name ending.
inline constexpr const char* kSourceViewExtension = ".view.htm";
inline constexpr const char* kSourceViewTemplateName = "_ViewSource.htm.xsl";

// The page's issues in page order as the writer shows them. An issue whose rule is gone is left
// out (and logged).
std::vector<SourceViewIssue> CollectSourceViewIssues(const CPage& page);

// The page's text as the view shows it: the file at path (a page's download) decoded as the
// markup checker decodes it. False when it is not a regular file or cannot be read (logged).
bool ReadPageSource(const std::string& path, const CPage& page, std::string& text);

// The view file of a page: the page object's identity in 16 lower-case hexadecimal digits and
// ".view.htm" in the process's temporary folder.
std::string GetSourceViewPath(const CPage& page);

// Builds the view of one page. It runs on the calling thread (RunHere): the build pumps events
// only through the waits of the steps it calls.
class CViewPageThread : public CWorkerThread {
public:
    CViewPageThread(CPage& page, int32_t line, int32_t column) : m_page(page), m_line(line), m_column(column) {}

    // Runs the build here. Errors of the template, the transform and the check leave as CError;
    // files that cannot be opened are logged and skipped (the result still names the view).
    void RunHere() { Run(); }
    // The view file + "?" + the page's address; "" until built.
    const std::string& GetResult() const { return m_result; }

protected:
    void Run() override;
    void Abort() override {}

private:
    CPage& m_page;
    int32_t m_line;
    int32_t m_column;
    std::string m_result;
};

// The view's address for a page with the marker at (line, column) selected (line <= 0: none).
// Outside run state idle nothing is written or fetched and the result is "" (logged). Otherwise
// the build runs inside the modal busy state, which is left on every way out.
std::string BuildSourceView(int32_t line, CPage& page, int32_t column);
// The build alone, for a caller that holds the modal busy state (run state 6) around it and the
// steps that follow; in any other state nothing is built and the result is "" (logged).
std::string BuildSourceViewInModalState(int32_t line, CPage& page, int32_t column);
