// The application object: start-up, command line and end.
#include "app/KelvorApp.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "app/AutomaticRun.h"
#include "app/publish/PublishService.h"
#include "app/MainWindow.h"
#include "app/MapDoc.h"
#include "app/RecentFiles.h"
#include "app/Startup.h"
#include "checking/HtmlValidator.h"
#include "checking/RuleSet.h"
#include "checking/TextAnalysis.h"
#include "crawl/CrawlHooks.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/browser/BrowserOCXControl.h"
#include "crawl/browser/BrowserShell.h"
#include "crawl/browser/PageThumbnail.h"
#include "crawl/fetch/ToolFetch.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/ProductVersion.h"
#include "foundation/RunState.h"
#include "foundation/TempFiles.h"
#include "foundation/TemplateFile.h"
#include "foundation/Utf8.h"
#include "platform/AsciiCase.h"
#include "maps/PageTypeImages.h"
#include "platform/DocumentLock.h"
#include "platform/HttpSession.h"
#include "platform/QtMessagePump.h"
#include "platform/QuietMode.h"
#include "platform/RegularFile.h"
#include "platform/StopSignals.h"
#include "platform/SystemProbe.h"
#include "platform/Url.h"
#include "platform/XmlVersions.h"
#include "platform/browser/BrowserEngine.h"

namespace {

constexpr unsigned kIconError = 0x10;
constexpr uint32_t kErrorMemory = 0xE0003;
constexpr uint32_t kErrorResources = 0xE001D;
constexpr uint32_t kErrorFolder = 0xE0004;
constexpr uint32_t kErrorFile = 0xE0005;
constexpr uint32_t kErrorTemplate = 0xE0006;
constexpr uint32_t kIdsDocTemplate = 10000;
constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr int kTestTimerMs = 25000;

CKelvorApp* g_app = nullptr;
std::string g_documentExtension;

// The extension after the last "." of the name part, with the dot; empty when none.
std::string_view ExtensionOf(std::string_view path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::string ErrnoText(int error)
{
    std::optional<std::string> text = FormatSystemErrorText(ErrnoToSystemError(error), {});
    std::string result = text ? *text : std::string(std::strerror(error));
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

// Qt's own messages (the engine's start-up report among them) go to the debug log: an
// unattended run writes nothing but its failures to stderr.
void LogQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogPrintf(type == QtDebugMsg || type == QtInfoMsg ? LOG_WINDOWS : LOG_ERRORS, "Qt %s: %s\n",
              context.category != nullptr ? context.category : "", message.toUtf8().constData());
}

} // namespace

std::string GetProductVersion()
{
    return std::string(kProductVersion);
}

std::string GetBuildText()
{
    return "build " + std::to_string(kProductBuildNumber);
}

std::string GetBuildId()
{
    return "standard.desktop.qvd";
}

uint32_t CheckInstallPath(const std::string& path, int kind)
{
    uint32_t failure = kind == kInstallFolder ? kErrorFolder : kErrorFile;
    std::string found = path;
    if (path.find('*') != std::string::npos) {
        glob_t matches{};
        int result = ::glob(path.c_str(), 0, nullptr, &matches);
        if (result != 0 || matches.gl_pathc == 0) {
            ::globfree(&matches);
            return failure;
        }
        found = matches.gl_pathv[0];
        ::globfree(&matches);
    }
    struct stat info {};
    if (::stat(found.c_str(), &info) != 0)
        return failure;
    bool matches = kind == kInstallFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (matches && kind == kInstallProgram)
        matches = ::access(found.c_str(), X_OK) == 0;
    return matches ? 0 : failure;
}

uint32_t InFlightCheck(ISystemProbe& probe, int mode)
{
    uint64_t memoryLimit = (mode == 0 ? 7 : 10) * kMegabyte;
    uint64_t descriptorLimit = mode == 0 ? 15000 : 14000;
    unsigned percent = mode == 0 ? 90 : 85;
    uint32_t result = 0;
    if (std::optional<uint64_t> available = probe.GetAvailableMemory(); available && *available < memoryLimit) {
        LogPrintf(LOG_ERRORS, "InFlightCheck: %lx MB of virtual memory available\n",
                  static_cast<unsigned long>(*available / kMegabyte));
        result = kErrorMemory;
    } else {
        // The soft limit caps the count when it is the lower bound.
        if (std::optional<uint64_t> limit = probe.GetDescriptorLimit()) {
            uint64_t share = *limit * percent / 100;
            if (share < descriptorLimit)
                descriptorLimit = share;
        }
        if (std::optional<uint64_t> open = probe.CountOpenDescriptors(); open && *open > descriptorLimit)
            result = kErrorResources;
    }
    if (result != 0)
        LogPrintf(LOG_ERRORS, "InFlightCheck: err=%lx\n", static_cast<unsigned long>(result));
    return result;
}

int ShowMessageCode(unsigned boxType, uint32_t code, std::initializer_list<std::string_view> inserts)
{
    std::optional<std::string> text = FormatMessageTableText(code, inserts);
    if (!text)
        text = FormatSystemErrorText(code, inserts);
    if (!text)
        text = "Error " + std::to_string(code);
    LogPrintf(LOG_ERRORS, "%s", text->c_str());
    return ShowReportText(*text, boxType);
}

std::string ReadDocumentExtension()
{
    std::string_view text = LoadStringTableText(kIdsDocTemplate);
    for (int field = 0; field < 4; ++field) {
        size_t newline = text.find('\n');
        if (newline == std::string_view::npos)
            return {};
        text.remove_prefix(newline + 1);
    }
    return std::string(text.substr(0, text.find('\n')));
}

bool IsDocumentFileName(std::string_view path)
{
    std::string_view extension = ExtensionOf(path);
    return !extension.empty() && (EqualsNoCase(extension, GetDocumentExtension()) || EqualsNoCase(extension, ".sit"));
}

const std::string& GetDocumentExtension()
{
    // Before start-up (tools and tests that never start the program) the string table's.
    static const std::string fromTable = ReadDocumentExtension();
    return g_documentExtension.empty() ? fromTable : g_documentExtension;
}

CKelvorApp* GetTheApp()
{
    return g_app;
}

CKelvorApp::CKelvorApp(int argc, char** argv, AppEngineServices engine) : m_engine(std::move(engine))
{
    g_app = this;
    for (int i = 0; i < argc; ++i)
        m_arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    for (const std::string& argument : m_arguments)
        m_argv.push_back(argument.c_str());
    SetRunState(kRunStarting);
    RecordStartupFolder();
    std::error_code ec;
    m_startupFolder = std::filesystem::current_path(ec).string();
}

CKelvorApp::~CKelvorApp()
{
    ExitInstance();
    if (g_app == this)
        g_app = nullptr;
}

void CKelvorApp::SetSystemProbe(std::unique_ptr<ISystemProbe> probe)
{
    m_probe = std::move(probe);
}

ISystemProbe& CKelvorApp::GetSystemProbe()
{
    if (!m_probe)
        m_probe = CreateSystemProbe();
    return *m_probe;
}

uint32_t CKelvorApp::InFlightCheck(int mode)
{
    return ::InFlightCheck(GetSystemProbe(), mode);
}

void CKelvorApp::StartProcessObjects()
{
    // The debug log first, so that everything after it can be logged; then the classes and
    // services, then the settings (which need the classes).
    InitDebugLog(static_cast<int>(m_argv.size()), m_argv.data());
    m_logStarted = true;
    m_previousMessageHandler = qInstallMessageHandler(LogQtMessage);
    RegisterProgramServices();
    // The Qt event pump drives every wait when the Qt application object exists.
    if (QCoreApplication::instance() != nullptr)
        InstallMessagePump(CreateQtMessagePump());
    else
        InstallMessagePump(std::make_shared<CHeadlessPump>());
    SetResourceGuardHook([this](int mode) { return InFlightCheck(mode); });
    BrowserShellHooks shell;
    shell.isMapShown = [] { return CMapDoc::IsMapShown(); };
    shell.hasMainFrame = [] { return g_app != nullptr && g_app->GetMainWindow() != nullptr; };
    shell.statusText = [] {
        return g_app != nullptr && g_app->GetMainWindow() != nullptr ? g_app->GetMainWindow()->BrowserStatusText()
                                                                     : std::string();
    };
    SetBrowserShellHooks(std::move(shell));
    if (m_engine.version)
        SetBrowserVersionProvider(m_engine.version);
    CreateGlobalPrefs();
    m_prefsMade = true;
}

void CKelvorApp::StartBrowser()
{
    // The HTTP session starts before any worker; the browser object's Init then uses it.
    HttpSessionOptions httpOptions;
    httpOptions.userAgent = GetGlobalPrefs().GetUserAgent(-1);
    if (!HttpSession::Init(httpOptions))
        LogPrintf(LOG_ERRORS, "main: the HTTP session could not start\n");
    else if (!HttpSession::ResolvesAsynchronously())
        LogPrintf(LOG_STARTUP, "main: host names are resolved on the requesting thread; Stop waits for slow look-ups\n");
    m_sessionStarted = true;
    // Publishing uploads over the same session.
    SetPublishingService([service = CPublishService()](const PublishRequest& request, const PublishProgress& progress,
                                                       const PublishStop& stop) {
        return service.Publish(request, progress, stop);
    });
    RegisterToolFetchHook();
    CreateWeb();
    m_webMade = true;
    InstallPageThumbnailHooks();
    // The engine before the browser object's Init, which makes the hidden renderer.
    if (m_engine.install) {
        // Ended at the exit whatever it installed (the null engine when it was asked for).
        m_engineInstalled = true;
        if (!m_engine.install())
            LogPrintf(LOG_STARTUP, "InitInstance: the null browser engine stays\n");
    }
    m_browser = std::make_unique<CBrowserOCXControl>();
    SetBrowser(m_browser.get());
}

bool CKelvorApp::InitInstance()
{
    try {
        StartProcessObjects();
        LogPrintf(LOG_STARTUP, "InitInstance(): IN\n");
        GetSystemProbe();
        LogPrintf(LOG_STARTUP, "InitInstance(): parsing command line\n");
        m_commandLine = ParseCommandLine(static_cast<int>(m_argv.size()), m_argv.data());
        // An automatic run reports without boxes from here on, a failed start-up check too.
        if (m_commandLine.automap) {
            SetAutomaticRun(true);
            // The pages' own dialogs stay quiet for the whole run.
            SetQuietMode(true);
        }
        for (const std::string& option : m_commandLine.ignored)
            LogPrintf(LOG_STARTUP, "InitInstance: option %s left to Qt\n", option.c_str());
        if (!CheckInstallation())
            throw new CSilentError(QV_SOURCE_FILE, __LINE__);
        // The stock page pictures, from the install's Graphics folder or compiled in; before any
        // page is drawn.
        LogPrintf(LOG_STARTUP, "InitInstance(): InitPageTypeImages()\n");
        InitPageTypeImages();
        LogPrintf(LOG_STARTUP, "InitInstance(): LoadStdProfileSettings\n");
        m_recentFiles = LoadRecentFileList();
        m_productVersion = GetProductVersion();
        m_buildText = GetBuildText();
        m_fileVersionMs = (kProductVersionMajor << 16) | kProductVersionMinor;
        m_fileVersionBuild = kProductBuildNumber;
        m_nameAndVersion = GetProductNameAndVersion();
        LogPrintf(LOG_STARTUP, "InitInstance(): %s\n", GetSupportInfo().c_str());
        LogPrintf(LOG_STARTUP, "InitInstance(): AddDocTemplate\n");
        g_documentExtension = ReadDocumentExtension();
        // An automatic run never makes a window, whatever else the command line holds.
        const MainWindowFactory& factory = m_commandLine.automap ? MainWindowFactory() : GetMainWindowFactory();
        // The desktop file and the document type are put in place by the install step.
        if (factory)
            LogPrintf(LOG_STARTUP, "InitInstance(): EnableShellOpen()\n");
        LogPrintf(LOG_STARTUP, "InitInstance(): OnFileNew\n");
        m_document = std::make_unique<CMapDoc>();
        StartBrowser();
        // The window's web pane takes its view from the installed engine.
        if (factory) {
            m_mainWindow = factory();
            m_mainWindow->Show();
        }
        LogPrintf(LOG_STARTUP, "InitInstance(): GetBrowser()->Init()\n");
        if (!m_browser->Init())
            throw CMemFullError::GetSafeError(".\\Source\\App", __LINE__);
        LogPrintf(LOG_STARTUP, "InitInstance(): ShowHomePage()\n");
        ShowHomePage();
        LogPrintf(LOG_STARTUP, "InitInstance(): CTextAnalysis::Init()\n");
        CTextAnalysis::Init();
        LogPrintf(LOG_STARTUP, "InitInstance(): g_theRuleSet.Init()\n");
        GetRuleSet().Init();
        InstallCheckingServices();
        // The busy brackets of the lower layers follow the run state from here on.
        ConnectBusyHooksToRunState();
        LogPrintf(LOG_STARTUP, "InitInstance(): ProcessShellCommand()\n");
        m_exitStatus = ProcessShellCommand();
        if (m_mainWindow) {
            LogPrintf(LOG_STARTUP, "InitInstance(): DragAcceptFiles()\n");
            m_mainWindow->AcceptDrops();
        }
        // No restart service exists here; an automatic run would never register one anyway.
        LogPrintf(LOG_STARTUP, "InitInstance(): RegisterApplicationRestartStub\n");
        if (GetRunState() != kRunExiting)
            SetRunState(kRunIdle);
        m_idleStatusText = std::string(LoadStringTableText(kIdsDone));
        return true;
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_STARTUP, "InitInstance: caught CError\n");
        SetRunState(kRunExiting);
        held->ReportError(kIconError);
    } catch (const std::exception& e) {
        LogPrintf(LOG_STARTUP, "InitInstance: caught CException\n");
        CMsgError(e, QV_SOURCE_FILE, __LINE__).ReportError(kIconError);
    }
    m_exitStatus = kStatusStartFailed;
    if (m_commandLine.automap)
        WriteErrorLine(LoadStringTableText(40900));
    return false;
}

bool CKelvorApp::CheckInstallation()
{
    if (uint32_t code = InFlightCheck(0); code != 0) {
        ShowMessageCode(kIconError, code);
        return false;
    }
    CPrefs& prefs = GetGlobalPrefs();
    std::string templatePath = prefs.templatesFolder + "Template.htm";
    struct Entry {
        std::string path;
        int kind;
    };
    const Entry before[] = {
        {prefs.graphicsFolder, kInstallFolder},
        {prefs.graphicsFolder + "Logo.bmp", kInstallFile},
        {prefs.graphicsFolder + "Icon.bmp", kInstallFile},
        {prefs.templatesFolder, kInstallFolder},
        {templatePath, kInstallFile},
    };
    for (const Entry& entry : before) {
        if (uint32_t code = CheckInstallPath(entry.path, entry.kind); code != 0) {
            ShowMessageCode(kIconError, code, {entry.path});
            return false;
        }
    }
    CTemplateFile map;
    if (!map.Open(templatePath))
        ThrowTemplateNotFound();
    if (!map.CheckValid()) {
        ShowMessageCode(kIconError, kErrorTemplate, {templatePath});
        return false;
    }
    // The markup parser program: without it no page could be checked.
    const Entry after[] = {
        {prefs.helpFolder, kInstallFolder},
        {prefs.helpFolder + "App/welcome.htm", kInstallFile},
        {prefs.helpFile, kInstallFile},
        {FindMarkupParserProgram(), kInstallProgram},
    };
    for (const Entry& entry : after) {
        if (uint32_t code = CheckInstallPath(entry.path, entry.kind); code != 0) {
            ShowMessageCode(kIconError, code, {entry.path});
            return false;
        }
    }
    return true;
}

std::string CKelvorApp::GetSupportInfo(const char* subject)
{
    SupportMailParts parts = GetSupportMailParts(subject);
    return "subject=" + parts.subject + "&body=" + parts.body;
}

SupportMailParts CKelvorApp::GetSupportMailParts(const char* subject)
{
    std::string subjectText = subject != nullptr ? subject : GetProductNameAndVersion() + " Support Request";
    std::string engine = "unknown";
    if (DllVersionInfo version; GetShdocvwVersion(version) == 0)
        engine = "QtWebEngine/" + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                 std::to_string(version.build);
    ISystemProbe& probe = GetSystemProbe();
    SystemName name = probe.GetSystemName();
    std::string startAddress;
    if (CMapDoc* document = GetMapDoc(); document != nullptr && document->HasCurrentMap())
        if (CWeb* web = FindWeb(); web != nullptr && web->GetMainSite() != nullptr)
            if (const PooledString* first = GetStartPageUrl())
                startAddress = first->str();
    const std::string& ruleVersion = GetRuleSet().GetRuleSetVersion();
    return {subjectText, "Essential Support Information: " + GetBuildId() + " " +
           GetProductVersion() + " Rule Version: " + ruleVersion + " Engine: " + engine +
           " libxml2: " + GetXmlLibraryVersion() + " libxslt: " + GetXsltLibraryVersion() + " OS: " + name.system +
           " " + name.release + " " + name.machine + " " + std::to_string(probe.Is64Bit() ? 64 : 32) + "-bit " +
           std::to_string(probe.GetTotalMemory() / kMegabyte) + " MB " + startAddress};
}

CMapDoc* CKelvorApp::OpenDocumentFile(const std::string& text, bool* refused)
{
    if (refused != nullptr)
        *refused = false;
    try {
        bool address = text.find("://") != std::string::npos;
        // The long form is the absolute path; links are not resolved.
        std::string path = text;
        std::error_code ec;
        if (!text.empty() && !address) {
            std::filesystem::path absolute = std::filesystem::absolute(text, ec);
            if (!ec)
                path = absolute.lexically_normal().string();
        }
        if (!address && IsDocumentFileName(path)) {
            // Only a regular file is read: a FIFO would block the run, a device never ends.
            int fd = OpenRegularFile(path, O_RDONLY);
            if (fd < 0)
                throw new CReadError(path, ErrnoToSystemError(errno), QV_SOURCE_FILE, __LINE__);
            ::close(fd);
            // The open check goes only once the user had the chance to save it.
            if (!m_document->SaveModified()) {
                if (refused != nullptr)
                    *refused = true;
                return nullptr;
            }
            if (!m_document->OnOpenDocument(path))
                return nullptr;
            GetGlobalPrefs().defaultDir = std::filesystem::path(path).parent_path().string();
            return m_document.get();
        }
        // Anything else is for the window to show; a local file is remembered.
        IBrowserView* view = GetVisibleView();
        if (view != nullptr && !text.empty())
            ShowInView(*view, text, address ? text : path);
        else if (!address && !text.empty() && CLink(LinkDetect, path, nullptr).GetType() == LinkLocalFile)
            AddToRecentFileList(text);
        return nullptr;
    } catch (...) {
        LogPrintf(LOG_ERRORS, "OpenDocumentFile failed\n");
        throw;
    }
}

void CKelvorApp::ShowInView(IBrowserView& view, const std::string& text, const std::string& target)
{
    if (target.find("://") != std::string::npos && !StartsWithNoCase(target, "file:")) {
        view.NavigateUrl(CLink(LinkNormal, target, nullptr).GetAbsoluteUrl().view(), 0);
        return;
    }
    // A local name must be a file or a folder: a FIFO or a device would hang the engine's load.
    std::optional<std::string> local = target.find("://") == std::string::npos ? target : FileUrlToPath(target);
    if (!local)
        throw new CReadError(target, ErrnoToSystemError(EINVAL), QV_SOURCE_FILE, __LINE__);
    struct stat info {};
    if (::stat(local->c_str(), &info) != 0)
        throw new CReadError(*local, ErrnoToSystemError(errno), QV_SOURCE_FILE, __LINE__);
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw new CReadError(*local, ErrnoToSystemError(EINVAL), QV_SOURCE_FILE, __LINE__);
    view.NavigateUrl(CLink(LinkLocalFile, *local, nullptr).GetAbsoluteUrl().view(), 0);
    if (S_ISREG(info.st_mode))
        AddToRecentFileList(text);
}

void CKelvorApp::ShowHomePage()
{
    IBrowserView* view = GetVisibleView();
    if (!m_mainWindow || view == nullptr)
        return;
    try {
        CPrefs& prefs = GetGlobalPrefs();
        // TimesRun counts this run: 1 is the first.
        std::string address = prefs.timesRun > 1 ? prefs.homePage.Get() : CreateFileUrl(prefs.welcomePage);
        view->NavigateUrl(address, 0);
    } catch (...) {
        LogPrintf(LOG_ERRORS, "ProcessShellCommand: can't go home\n");
        LogAndDropCurrentException("ShowHomePage");
    }
}

void CKelvorApp::DestroyMainWindow()
{
    m_mainWindow.reset();
}

int CKelvorApp::OpenForAutomaticRun()
{
    const std::string& name = m_commandLine.fileName;
    if (name.empty()) {
        ReportRunStatus(kStatusNothingToRun, 40901, name);
        return kStatusNothingToRun;
    }
    if (!IsDocumentFileName(name)) {
        ReportRunStatus(kStatusNothingToRun, 40902, name);
        return kStatusNothingToRun;
    }
    // The lock comes before the open, so two runs never both read the document.
    m_lock = std::make_unique<CDocumentLock>();
    switch (m_lock->Take(name)) {
    case CDocumentLock::Result::Taken:
        break;
    case CDocumentLock::Result::Held:
        ReportRunStatus(kStatusLocked, 40907, name);
        return kStatusLocked;
    case CDocumentLock::Result::Failed:
        if (m_lock->GetErrno() == ENOENT) {
            ShowMessageCode(kIconError, 2, {name});
            ReportRunStatus(kStatusOpenFailed, 40903, name);
            return kStatusOpenFailed;
        }
        ReportRunStatus(kStatusLocked, 40908, name, ErrnoText(m_lock->GetErrno()));
        return kStatusLocked;
    }
    try {
        if (OpenDocumentFile(name) == nullptr) {
            ReportRunStatus(kStatusOpenFailed, 40903, name);
            return kStatusOpenFailed;
        }
    } catch (CError* e) {
        CErrorHolder held(e);
        held->ReportError(kIconError, {name});
        ReportRunStatus(kStatusOpenFailed, 40903, name);
        return kStatusOpenFailed;
    }
    return kStatusOk;
}

void CKelvorApp::WatchStopSignals()
{
    if (!InstallStopSignals(kStatusStopped)) {
        LogPrintf(LOG_ERRORS, "RunAutomatic: the stop signals could not be installed (errno %d)\n", errno);
        return;
    }
    if (QCoreApplication::instance() == nullptr || m_stopNotifier)
        return;
    m_stopNotifier = std::make_unique<QSocketNotifier>(GetStopSignalFd(), QSocketNotifier::Read);
    QObject::connect(m_stopNotifier.get(), &QSocketNotifier::activated, [] {
        DrainStopSignalFd();
        LogPrintf(LOG_STARTUP, "RunAutomatic: stop signal\n");
        RequestStop();
    });
}

int CKelvorApp::ProcessShellCommand()
{
    if (m_commandLine.restart) {
        m_document->RestoreRestartState();
    } else if (m_commandLine.automap && !m_commandLine.unitTest && !m_commandLine.testSuite) {
        // After the engine started: a scheduler's time limit ends the run cleanly.
        WatchStopSignals();
        if (int status = OpenForAutomaticRun(); status != kStatusOk)
            return status;
        if (StopSignalReceived()) {
            ReportRunStatus(kStatusStopped, 40909, m_commandLine.fileName);
            return kStatusStopped;
        }
        return RunAutomatic(*m_document, m_commandLine, [] { return StopSignalReceived(); });
    }
    int status = kStatusOk;
    if (!m_commandLine.restart && !m_commandLine.fileName.empty()) {
        try {
            if (OpenDocumentFile(m_commandLine.fileName) == nullptr && IsDocumentFileName(m_commandLine.fileName))
                status = kStatusOpenFailed;
        } catch (CError* e) {
            CErrorHolder held(e);
            held->ReportError(kIconError, {m_commandLine.fileName});
            status = kStatusOpenFailed;
        }
    }
    // The test switches keep the window open a while; they do nothing else.
    if ((m_commandLine.unitTest || m_commandLine.testSuite) && m_mainWindow)
        m_mainWindow->StartTestTimer(kTestTimerMs);
    return status;
}

int CKelvorApp::ExitInstance()
{
    if (m_ended)
        return m_exitStatus;
    m_ended = true;
    // The window (its view, dialogs and hooks) goes before everything it shows.
    DestroyMainWindow();
    SetRunState(kRunExiting);
    m_stopNotifier.reset();
    if (m_webMade)
        DestroyWeb();
    if (m_prefsMade) {
        // The user's class and category choices go back to the settings before they are saved.
        GetRuleSet().SaveClassStates();
        GetRuleSet().Clear();
    }
    if (m_browser) {
        // Every engine object goes before the engine, and the engine before the application object.
        m_browser->ShutdownRenderer();
        SetBrowser(nullptr);
        m_browser.reset();
    }
    if (m_engineInstalled && m_engine.shutdown)
        m_engine.shutdown();
    if (m_sessionStarted) {
        SetPublishingService(nullptr);
        HttpSession::Shutdown();
    }
    m_document.reset();
    bool automatic = IsAutomaticRun();
    if (m_prefsMade) {
        // A scheduled run leaves the user's restart state as it found it.
        if (automatic)
            GetGlobalPrefs().keepRestartState = true;
        DestroyGlobalPrefs();
        if (automatic)
            RemoveProcessTempFolder();
    }
    // The lock goes with the process; released last, after the document's files are complete.
    m_lock.reset();
    if (m_logStarted) {
        qInstallMessageHandler(m_previousMessageHandler);
        TermDebugLog();
    }
    return m_exitStatus;
}
