// CRulesDialog: "Rule Options". A page made by the template "_RuleOptions.htm.xsl" from the rule
// base's settings document, shown in a form view of the dialog's own (never the main view or its
// script bridge). The page's OK applies the changed controls to the document and ends the dialog,
// which then hands the document to the rule base; Cancel, Esc and the title bar's close leave the
// rule base alone. Its two links import a ".qset" settings file into the dialog (shown, applied
// only on OK) and export the dialog's settings to one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/DialogEx.h"
#include "foundation/XmlDoc.h"
#include "platform/browser/HtmlFormView.h"

inline constexpr const char* kRuleOptionsTemplateName = "_RuleOptions.htm.xsl";
inline constexpr const char* kRuleOptionsPageName = "RuleOptions.htm";
// An imported file larger than this is refused before it is read.
inline constexpr uintmax_t kMaxSettingsFileBytes = 8u << 20;

class CRulesDialog final : public CDialogEx, private IHtmlFormEvents {
public:
    // What tests replace; empty members: the installed engine's form view and the file dialogs.
    struct Services {
        std::function<std::unique_ptr<IHtmlFormView>()> makeView;
        // The file to import, or to export to; none: the person cancelled.
        std::function<std::optional<std::string>(QWidget* parent)> chooseImport;
        std::function<std::optional<std::string>(QWidget* parent)> chooseExport;
    };

    explicit CRulesDialog(QWidget* parent = nullptr, Services services = {});
    ~CRulesDialog() override;

    // kDialogOk when the dialog ended with OK and the rule base took the settings; kDialogCancel
    // otherwise (at once in an automatic run or without a form view; after a reported error).
    int DoModal();
    // Makes the page from the dialog's document and shows it; errors are thrown as CError.
    void BuildPage();

    // "LinkImport": a ".qset" file into the dialog's document, shown (applied only on OK).
    void OnImport();
    // "LinkExport": the form applied to the dialog's document, which is saved to a file.
    void OnExport(const FormValues& form);

    // The form view (null without one) and the dialog's settings document, for tests and qshot.
    IHtmlFormView* FormView() const { return m_view.get(); }
    const CXmlDoc& Settings() const { return m_settings; }

private:
    void Ok(const FormValues& form) override;
    void Cancel() override;
    void Import() override;
    void Export(const FormValues& form) override;

    // Applies the form; false after showing the refusal and focusing its field.
    bool ApplyForm(const FormValues& form);
    // Runs a handler: a CError it throws is reported and ends the dialog with Cancel.
    void Guarded(const std::function<void()>& handler);
    std::optional<std::string> ChooseImport();
    std::optional<std::string> ChooseExport();

    Services m_services;
    std::unique_ptr<IHtmlFormView> m_view;
    CXmlDoc m_settings;
    bool m_failed = false;
};

// Runs the rule options dialog modally over owner; true when it ended with OK (the rule base then
// holds the person's choices). What the document's Choose Rules command and the New Site Check's
// "Choose Rules" run.
bool RunRulesDialog(QWidget* owner);
