// Helpers of the window tests: the program started with its main window over a fake visible
// view (no engine), a hand-driven busy timer and a fake screen saver; answering the message
// boxes and dialogs the code under test opens; pumping events until something holds.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../AppTestSupport.h"
#include "app/KelvorApp.h"
#include "app/MainWindow.h"
#include "app/ScreenSaverGuard.h"
#include "app/window/MainFrame.h"
#include "app/window/MessageBox.h"
#include "app/window/WindowLayer.h"
#include "foundation/Error.h"
#include "foundation/RunState.h"
#include "platform/browser/BrowserEngine.h"
#include "support/FakeBrowserEngine.h"
#include "support/FakeBrowserView.h"
#include "support/ManualTimer.h"
#include "support/ScopedEnv.h"
#include "support/SettingsSandbox.h"
#include "support/engine/EngineTestSupport.h"

namespace window_test {

// Dispatches events until condition() holds, at most 5 s; whether it held.
inline bool PumpUntil(const std::function<bool()>& condition)
{
    return ::PumpUntil(condition, 5000);
}

inline void ProcessEvents()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// The dialog's control of that object name and type (a failure when there is none).
template <typename Widget> Widget* Control(QWidget& dialog, const char* name)
{
    auto* control = dialog.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Acts on the modal dialogs the code under test opens, in order: each action gets the dialog
// that became modal and must close it. What each message box said is kept.
class ModalAnswers {
public:
    struct Box {
        std::string text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        std::vector<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        std::string title;
    };

    ModalAnswers()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

    // The next message box is answered by pressing that button (NoButton: the Escape key).
    void AnswerBox(QMessageBox::StandardButton button)
    {
        m_actions.push_back([this, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr)
                return false;
            Record(*box);
            if (button == QMessageBox::NoButton) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(box, &escape);
            } else {
                box->button(button)->click();
            }
            return true;
        });
    }
    // The next modal dialog of any kind is handed to action, which closes it.
    void OnDialog(std::function<void(QWidget*)> action)
    {
        m_actions.push_back([action = std::move(action)](QWidget* modal) {
            action(modal);
            return true;
        });
    }

    const std::vector<Box>& Boxes() const { return m_boxes; }
    bool AllUsed() const { return m_actions.empty(); }

private:
    void Record(QMessageBox& box)
    {
        Box seen;
        seen.text = box.text().toStdString();
        seen.icon = box.icon();
        seen.title = box.windowTitle().toStdString();
        for (QAbstractButton* button : box.buttons())
            seen.buttons.push_back(box.standardButton(button));
        if (box.defaultButton() != nullptr)
            seen.defaultButton = box.standardButton(box.defaultButton());
        m_boxes.push_back(std::move(seen));
    }

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || m_actions.empty() || modal == m_handled || !modal->isVisible())
            return;
        m_handled = modal;
        auto action = std::move(m_actions.front());
        m_actions.pop_front();
        action(modal);
    }

    QTimer m_timer;
    std::deque<std::function<bool(QWidget*)>> m_actions;
    std::vector<Box> m_boxes;
    // Tracked: a later dialog may be made at the address of one already closed and gone.
    QPointer<QWidget> m_handled;
};

// Records every report the error family shows, answering OK.
class RecordedReports {
public:
    RecordedReports()
    {
        SetMessageBoxHook([this](const std::string& text, unsigned style) {
            texts.push_back(text);
            styles.push_back(style);
            return 1;
        });
    }
    ~RecordedReports() { SetMessageBoxHook(nullptr); }
    RecordedReports(const RecordedReports&) = delete;
    RecordedReports& operator=(const RecordedReports&) = delete;
    std::vector<std::string> texts;
    std::vector<unsigned> styles;
};

class FakeScreenSaver final : public IScreenSaverInhibitor {
public:
    explicit FakeScreenSaver(std::vector<std::string>& calls) : m_calls(calls) {}
    bool Inhibit() override
    {
        m_calls.push_back("inhibit");
        return true;
    }
    void UnInhibit() override { m_calls.push_back("release"); }

private:
    std::vector<std::string>& m_calls;
};

// The program started as main does on a desktop, with the window layer, over the build tree's
// install folder, the settings in a sandbox and the fake view in the web pane.
class WindowApp {
public:
    // before runs once the sandbox exists, before the start-up (to store settings).
    explicit WindowApp(std::vector<std::string> args = {}, const std::function<void()>& before = {})
        : m_home("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER), m_args(std::move(args))
    {
        if (before)
            before();
        m_engine.Script().makeView = [this] {
            auto view = std::make_unique<browser_test::FakeBrowserView>();
            m_view = view.get();
            return view;
        };
        InstallMessageBox();
        SetMainWindowFactory([this] {
            CMainFrame::Services services;
            auto timer = std::make_unique<ManualTimer>();
            m_busyTimer = timer.get();
            services.busyTimer = std::move(timer);
            services.screenSaver = std::make_unique<FakeScreenSaver>(screenSaverCalls);
            // No event loop runs here: ending one would end every later nested loop at once.
            services.endEventLoop = [](int) {};
            return std::make_unique<CMainFrame>(std::move(services));
        });
        m_app = std::make_unique<CKelvorApp>(m_args.Count(), m_args.Values());
        m_app->SetSystemProbe(std::make_unique<FakeProbe>());
        started = m_app->InitInstance();
    }
    ~WindowApp()
    {
        m_app->DestroyMainWindow();
        m_app->ExitInstance();
        RemoveMainWindowLayer();
        SetAutomaticRun(false);
    }
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    CKelvorApp& App() { return *m_app; }
    CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(m_app->GetMainWindow()); }
    browser_test::FakeBrowserView* View() { return m_view; }
    ManualTimer& BusyTimer() { return *m_busyTimer; }
    const SettingsSandbox& Sandbox() const { return m_sandbox; }

    bool started = false;
    std::vector<std::string> screenSaverCalls;

private:
    SettingsSandbox m_sandbox;
    ScopedEnv m_home;
    browser_test::ScopedFakeEngine m_engine;
    ProgramArguments m_args;
    std::unique_ptr<CKelvorApp> m_app;
    browser_test::FakeBrowserView* m_view = nullptr;
    ManualTimer* m_busyTimer = nullptr;
};

} // namespace window_test
