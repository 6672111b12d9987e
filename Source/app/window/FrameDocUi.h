// CFrameDocUi: the main window as the document's commands see it: the web view's location, the
// cool bar's address, the source view and the dialogs of the commands (New Site Check, Save As,
// Export, Find Page).
#pragma once

#include "app/DocCommands.h"

class CMainFrame;

class CFrameDocUi final : public IDocUi {
public:
    explicit CFrameDocUi(CMainFrame& frame) : m_frame(frame) {}

    std::string GetLocation() const override;
    std::string GetAddressText() const override;
    bool IsAddressModified() const override;
    void RepaintNow() override;
    void Navigate(const std::string& address) override;
    void ViewSource(int32_t pageId, int32_t line, int32_t column) override;
    WizardAnswer RunCheckWizard(const std::string& startText) override;
    std::optional<SaveDialogAnswer> RunSaveAs(const SaveDialogRequest& request) override;
    std::optional<SaveDialogAnswer> RunExport(const SaveDialogRequest& request) override;
    void RunFindPage() override;

private:
    CMainFrame& m_frame;
};
