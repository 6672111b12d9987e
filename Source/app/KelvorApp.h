// CKelvorApp: the application object. main makes it right after the Qt application object;
// InitInstance runs the start-up on the user-interface thread (the process-wide objects, the
// installation checks, the command line, the document, the browser object, the rule base, and
// then what the command line asks, such as the automatic run of a scheduled check), and
// ExitInstance ends everything in reverse. With a main-window factory installed (the window
// layer) and no automatic run, start-up also makes and shows the main window, whose event loop
// main then runs; without one the program runs its command line and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QtGlobal>

#include "app/CmdLine.h"
#include "foundation/MiscUtil.h"

class CBrowserOCXControl;
class CDocumentLock;
class CMapDoc;
class IBrowserView;
class IMainWindow;
class ISystemProbe;
class QSocketNotifier;

// What main wires in, so that this library needs no browser engine: the engine's installation
// (before the browser object's Init), its end (after the renderer's) and its version.
struct AppEngineServices {
    std::function<bool()> install;
    std::function<void()> shutdown;
    BrowserVersionProvider version;
};

// Kinds of CheckInstallPath: a folder, a regular file, a regular file the process may run.
inline constexpr int kInstallFolder = 16;
inline constexpr int kInstallFile = 128;
inline constexpr int kInstallProgram = 129;

// The version texts: "3.0", "build <n>", and the build id of the support text.
std::string GetProductVersion();
std::string GetBuildText();
std::string GetBuildId();

// 0 when path is of the kind (a folder, or a regular file), else 0xE0004 (folder) or 0xE0005
// (file). A path holding "*" is looked up with glob: its first match must be of the kind.
uint32_t CheckInstallPath(const std::string& path, int kind);

// Whether memory and descriptors suffice: mode 0 at start-up, 1 while a check runs; 0, 0xE0003
// or 0xE001D (logged).
uint32_t InFlightCheck(ISystemProbe& probe, int mode);

// The message-table text of code with its "%1" inserts (else the system's text) through the
// message box when one is installed and the run is not automatic, else as a line on stderr;
// returns the answer (1, OK, without a box).
int ShowMessageCode(unsigned boxType, uint32_t code, std::initializer_list<std::string_view> inserts = {});

// Whether the name ends in the document extension or ".sit" (any case).
bool IsDocumentFileName(std::string_view path);

// The document extension from the template text (string 10000, fifth field): ".qchk".
std::string ReadDocumentExtension();
// The process-wide document extension (the string table's before start-up).
const std::string& GetDocumentExtension();

struct SupportMailParts {
    std::string subject;
    std::string body;
};

class CKelvorApp {
public:
    // argv as the Qt application object left it (its own options removed); its bytes are used as
    // they are, so file names need not be UTF-8.
    CKelvorApp(int argc, char** argv, AppEngineServices engine = {});
    ~CKelvorApp();
    CKelvorApp(const CKelvorApp&) = delete;
    CKelvorApp& operator=(const CKelvorApp&) = delete;

    // The start-up; false when it failed (reported; the process then ends with status 1).
    bool InitInstance();
    // The end, in reverse of the start; safe after a failed start-up. Returns the process status.
    int ExitInstance();
    // The status the command line's work left: 0, or a status of AutomaticRunStatus.
    int GetExitStatus() const { return m_exitStatus; }

    // The start-up checks of the installation; the first failure is shown with its path.
    bool CheckInstallation();
    uint32_t InFlightCheck(int mode);
    // Carries out the command line; returns the status.
    int ProcessShellCommand();
    // Opens a site-check document (".qchk" or ".sit", any case) that is a regular file, once the
    // document's SaveModified allowed it (refused: null, and *refused set when given); anything
    // else is for the window to show (a local file goes to the recent-file list) and gives null:
    // with a visible view the view goes to its address. A document that is no regular file, and
    // with a visible view any local path that is neither a regular file nor a folder, throws a
    // CReadError naming it.
    CMapDoc* OpenDocumentFile(const std::string& text, bool* refused = nullptr);
    // The first page of the web view: the welcome page in the first run, else "HomePage". Only
    // with a main window and a visible view; a failure is logged.
    void ShowHomePage();
    // The support information text of the support mail ("subject=...&body=...").
    std::string GetSupportInfo(const char* subject = nullptr);
    // The support mail's subject and body apart, unencoded.
    SupportMailParts GetSupportMailParts(const char* subject = nullptr);

    // Tests give a probe with fixed facts before InitInstance.
    void SetSystemProbe(std::unique_ptr<ISystemProbe> probe);
    ISystemProbe& GetSystemProbe();
    const CMapCmdLine& GetCommandLine() const { return m_commandLine; }
    CMapDoc* GetDocument() const { return m_document.get(); }
    const std::string& GetStartupFolder() const { return m_startupFolder; }
    const std::string& GetIdleStatusText() const { return m_idleStatusText; }
    // The main window; null without one.
    IMainWindow* GetMainWindow() const { return m_mainWindow.get(); }
    // Destroys the main window (main does it after the event loop; ExitInstance too).
    void DestroyMainWindow();

private:
    void StartProcessObjects();
    void StartBrowser();
    int OpenForAutomaticRun();
    // Shows text in the view: target is its address or absolute path.
    void ShowInView(IBrowserView& view, const std::string& text, const std::string& target);
    void WatchStopSignals();

    std::vector<std::string> m_arguments;
    std::vector<const char*> m_argv;
    AppEngineServices m_engine;
    CMapCmdLine m_commandLine;
    std::string m_startupFolder;
    std::string m_productVersion;
    std::string m_buildText;
    uint32_t m_fileVersionMs = 0;
    uint32_t m_fileVersionBuild = 0;
    std::string m_nameAndVersion;
    std::string m_idleStatusText;
    std::unique_ptr<ISystemProbe> m_probe;
    std::unique_ptr<CBrowserOCXControl> m_browser;
    std::unique_ptr<CMapDoc> m_document;
    std::unique_ptr<IMainWindow> m_mainWindow;
    std::unique_ptr<CDocumentLock> m_lock;
    std::unique_ptr<QSocketNotifier> m_stopNotifier;
    QtMessageHandler m_previousMessageHandler = nullptr;
    std::vector<std::string> m_recentFiles;
    int m_exitStatus = 0;
    bool m_logStarted = false;
    bool m_prefsMade = false;
    bool m_webMade = false;
    bool m_sessionStarted = false;
    bool m_engineInstalled = false;
    bool m_ended = false;
};

// The one application object (null outside its lifetime).
CKelvorApp* GetTheApp();
