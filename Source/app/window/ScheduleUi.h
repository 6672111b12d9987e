// CScheduleUi: the main window as the scheduler sees it: the task sheet (the Schedule tab and the
// Publish tab), the task menu at the element it was opened for, Edit Name, the question to save
// first, Save As and the task list in the web view.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/publish/PublishSites.h"
#include "app/schedule/ScheduleUi.h"

class CMainFrame;
class CQtMenuPresenter;
class QMenu;

class CScheduleUi final : public IScheduleUi {
public:
    // sites: the publishing sites the Publish tab offers (the stored ones when empty); now: the
    // present moment (a one-time trigger must start after it).
    explicit CScheduleUi(CMainFrame& frame, std::function<std::vector<PublishSite>()> sites = {},
                         std::function<std::time_t()> now = {});
    ~CScheduleUi() override;
    CScheduleUi(const CScheduleUi&) = delete;
    CScheduleUi& operator=(const CScheduleUi&) = delete;

    bool ShowTaskSheet(const std::string& caption, bool showPublishTab, TaskSheetValues& values) override;
    uint32_t TrackTaskMenu(const PopupMenu& menu, const std::optional<BrowserRect>& rect) override;
    std::optional<std::string> EditName(const std::string& name) override;
    bool AskSaveBeforeScheduling() override;
    bool SaveDocumentAs() override;
    void ShowFileInView(const std::string& fileUrl) override;

    // The task menu while it is shown (tests); null otherwise.
    QMenu* ShownMenu() const;

private:
    CMainFrame& m_frame;
    std::function<std::vector<PublishSite>()> m_sites;
    std::function<std::time_t()> m_now;
    std::unique_ptr<CQtMenuPresenter> m_menu;
};
