// qdialogs: a developer command that shows the program's dialogs with small fixture data, offscreen
// (or on the display under xvfb-run -a), and draws each into a PNG picture a person can look at.
//
//   qdialogs --png DIR [NAME...]
//
// Writes DIR/NAME.png for each name given (every dialog of the table when none is), and prints
// "NAME.png WxH" for each. A balloon tip is its own top-level window: it is composed over the
// window it points into, both at their screen places. Exit status 0, or 1 with a message.
//
// The Options sheet and the property sheets show a small check: the fixture site crawled by qcrawl
// on 127.0.0.1 and saved, then opened as the program opens a document (widgets only, no browser
// engine), in settings of a temporary folder of the run's own.
//
// A dialog is added with a function that shows it and returns its picture, and a row in kShots.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DocCommands.h"
#include "app/MapDoc.h"
#include "app/Startup.h"
#include "app/window/BalloonMsgWnd.h"
#include "app/window/CheckWizardDlg.h"
#include "app/window/EditNameDlg.h"
#include "app/window/FindPageDialog.h"
#include "app/window/LocationDlg.h"
#include "app/window/OptionsPages.h"
#include "app/window/ProbsDlg.h"
#include "app/window/PropertyPages.h"
#include "app/window/PublishDlg.h"
#include "app/window/PublishSiteDlg.h"
#include "app/window/SaveFileDialog.h"
#include "app/window/TaskPages.h"
#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "engines/print/QtPrinter.h"
#include "foundation/Error.h"
#include "foundation/MessagePumps.h"
#include "foundation/MessageTable.h"
#include "foundation/Prefs.h"
#include "foundation/PrefsList.h"
#include "foundation/RunState.h"
#include "foundation/SettingsConnection.h"
#include "foundation/TempFiles.h"
#include "maps/PageSetup.h"
#include "maps/PageTypeImages.h"
#include "platform/QtMessagePump.h"
#include "platform/SettingsStore.h"

namespace {

constexpr int kSettleMs = 250;
// The Save As command's types.
constexpr uint32_t kIdsSaveAsFilter = 40008;

// The fixture site's check, crawled and saved by qcrawl, opened as the program's document. Made
// on first use: only the sheets need it.
class FixtureCheck {
public:
    explicit FixtureCheck(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    FixtureCheck(const FixtureCheck&) = delete;
    FixtureCheck& operator=(const FixtureCheck&) = delete;
    ~FixtureCheck()
    {
        if (!m_started)
            return;
        SetRunState(kRunExiting);
        m_document.reset();
        DestroyWeb();
        GetRuleSet().Clear();
        DestroyGlobalPrefs();
        SetMessageBoxHook(nullptr);
        CloseSettingsStore();
        RemoveProcessTempFolder();
    }

    // Whether the check is open (said why on stderr when not).
    bool Open()
    {
        if (!m_tried) {
            m_tried = true;
            m_open = Start();
        }
        return m_open;
    }

private:
    bool Start();

    std::filesystem::path m_folder;
    std::unique_ptr<CMapDoc> m_document;
    bool m_tried = false;
    bool m_open = false;
    bool m_started = false;
};

bool FixtureCheck::Start()
{
    // Settings, data, logs and temporary files in the check's folder; the program's installed files
    // (templates, pictures, rule base) from the build tree.
    const std::filesystem::path home = m_folder / "settings";
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    for (const char* name : {"XDG_DATA_HOME", "QUORVALE_LOG_DIR", "TMPDIR"})
        ::setenv(name, home.c_str(), 1);
    ::setenv("QUORVALE_SETTINGS", (home / "settings.sqlite").c_str(), 1);
    ::setenv("QUORVALE_HOME", QV_BUILD_INSTALL_FOLDER, 1);
    const std::string document = (m_folder / "fixture.qchk").string();
    const std::string command = std::string("'") + QV_QCRAWL + "' --fixture --page-delay 0 --save '" + document +
                                "' >'" + (m_folder / "qcrawl.log").string() + "' 2>&1";
    if (std::string(QV_QCRAWL).empty() || std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "qdialogs: qcrawl made no fixture check (%s)\n", (m_folder / "qcrawl.log").c_str());
        return false;
    }
    // Whatever fails is said on stderr: a message box would wait for a person.
    SetMessageBoxHook([](const std::string& text, unsigned) {
        std::fprintf(stderr, "qdialogs: %s\n", text.c_str());
        return 1;
    });
    try {
        // The core as the program starts it, without a window or a browser: the classes of a
        // document, the settings (never saved), the page pictures, the rule base of the build
        // tree, the web and the one document.
        RegisterProgramServices();
        InstallMessagePump(CreateQtMessagePump());
        CreateGlobalPrefs();
        CPrefs& prefs = GetGlobalPrefs();
        prefs.saveAtEnd = false;
        // A few entries in the option lists a user fills, so that their pages show some.
        prefs.blockedUrlList.SetItems({"http://www.qtest.localhost/private/", "http://www.qtest.localhost/cgi-bin/"});
        prefs.subsiteUrlList.SetItems({"img.qtest.localhost", "partner.localhost:8080"});
        prefs.toolPaths.SetItems({"/usr/bin/editor"});
        m_started = true;
        InitPageTypeImages();
        GetRuleSet().Init();
        InstallCheckingServices();
        CreateWeb();
        SetRunState(kRunIdle);
    } catch (CError* e) {
        CErrorHolder held(e);
        std::fprintf(stderr, "qdialogs: %s\n", held->FormatReportText().c_str());
        return false;
    }
    m_document = std::make_unique<CMapDoc>();
    return m_document->OnOpenDocument(document);
}

// What the dialogs are shown with.
struct Fixture {
    std::filesystem::path folder; // a small folder for the file dialogs
    std::filesystem::path exportTemplates;
    std::vector<std::string> recent{"http://www.example.com/", "http://shop.example.com/catalogue/",
                                    "https://news.example.org/"};
    FixtureCheck* check = nullptr;
};

void PumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows a top-level widget where a person would see it, lets it lay out and paint, and grabs it.
QImage Picture(QWidget& window)
{
    window.move(80, 60);
    window.show();
    window.activateWindow();
    PumpFor(kSettleMs);
    return window.grab().toImage();
}

template <typename Widget> Widget* Control(QWidget& dialog, const char* name)
{
    return dialog.findChild<Widget*>(QString::fromLatin1(name));
}

QImage ShootWizard(const Fixture& fixture)
{
    CCheckWizardDlg dialog(fixture.recent, fixture.recent[1], [] {});
    if (auto* third = Control<QRadioButton>(dialog, "ctl10091"))
        third->setChecked(true);
    return Picture(dialog);
}

QImage ShootEditName(const Fixture&)
{
    CEditNameDlg dialog("Products and prices");
    return Picture(dialog);
}

QImage ShootFindPage(const Fixture&)
{
    CFindPageDialog::SetKeptText("catalogue");
    CFindPageDialog dialog([](const std::string&, bool) {
        return std::optional<FoundPage>(FoundPage{"http://shop.example.com/catalogue/index.htm", "Our catalogue"});
    });
    dialog.show();
    dialog.Find(false);
    return Picture(dialog);
}

QImage ShootLocation(const Fixture& fixture)
{
    CPrefsOsStrList recent("Recent URL List", "Url");
    for (const std::string& address : fixture.recent)
        recent.Add(address);
    CLocationDlg dialog(recent, [](const std::string&) {});
    return Picture(dialog);
}

// The crawl problems as the option sheets' issue list would show them.
QWidget* FakeIssueTree(QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setHeaderLabels({QStringLiteral("Problem"), QStringLiteral("Pages")});
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    struct Row {
        const char* problem;
        const char* pages;
        std::vector<const char*> addresses;
    } rows[] = {
        {"Server not found", "2", {"http://old.example.com/", "http://gone.example.net/page.htm"}},
        {"Page timed out", "1", {"http://www.example.com/slow.htm"}},
        {"Blocked by robots.txt", "3", {"http://www.example.com/private/"}},
    };
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(tree, {QString::fromUtf8(row.problem), QString::fromUtf8(row.pages)});
        for (const char* address : row.addresses)
            new QTreeWidgetItem(item, {QString::fromUtf8(address)});
        item->setExpanded(true);
    }
    return tree;
}

QImage ShootProblems(const Fixture&)
{
    CProbsDlg dialog(FakeIssueTree);
    dialog.resize(480, 320);
    return Picture(dialog);
}

// The export templates of the shipped reports folder, "name.extension.xsl", sorted.
std::vector<std::string> ExportTemplates(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().ends_with(".xsl"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

QImage ShootExport(const Fixture& fixture)
{
    CExportDlg dialog(ExportFilter(ExportTemplates(fixture.exportTemplates)), 2, fixture.folder.string(), "Export",
                      "qchk");
    return Picture(dialog);
}

QImage ShootSaveAs(const Fixture& fixture)
{
    CSaveAsDialog dialog(std::string(LoadStringTableText(kIdsSaveAsFilter)), 1, fixture.folder.string(),
                         "example.qchk", "");
    dialog.show();
    // Type 2 chosen as a person would: the name follows it.
    const QStringList types = dialog.nameFilters();
    if (types.size() > 1) {
        dialog.selectNameFilter(types[1]);
        emit dialog.filterSelected(types[1]);
    }
    return Picture(dialog);
}

// A small window with a field and a tip pointing at it, composed as they stand on the screen.
QImage ShootBalloon(const std::string& title, const std::string& text)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Site"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Address:"), &window));
    auto* field = new QLineEdit(QStringLiteral("http://www.example.com/"), &window);
    layout->addWidget(field);
    layout->addStretch(1);
    window.setGeometry(40, 40, 360, 200);
    window.show();
    window.activateWindow();
    PumpFor(kSettleMs);
    field->setFocus();
    QPointer<CBalloonMsgWnd> tip = ShowBalloonTip(title, text, field->mapToGlobal(QPoint(50, field->height() / 2)));
    PumpFor(kSettleMs);
    if (tip == nullptr) {
        std::fputs("qdialogs: the tip did not show, or ended at once\n", stderr);
        return {};
    }
    const QRect area = window.geometry().united(tip->geometry()).adjusted(-10, -10, 10, 10);
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(QColor(0x4a, 0x5a, 0x6a));
    QPainter painter(&picture);
    painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
    const QPoint at = tip->geometry().topLeft() - area.topLeft();
    painter.setClipRegion(tip->mask().translated(at));
    painter.drawPixmap(at, tip->grab());
    painter.end();
    delete tip;
    return picture;
}

QImage ShootBalloonWithText(const Fixture&)
{
    return ShootBalloon("1) Navigate To Your Site",
                        "Type in the address of the site you want to check, then hit the Enter key.");
}

QImage ShootBalloonTitle(const Fixture&)
{
    return ShootBalloon("2) Click Check", "");
}

// Runs open, which shows a modal dialog and returns once it closed: the dialog is pictured where a
// person would see it once it laid out and painted, then closed as Cancel closes it.
QImage ShootModal(const std::function<void()>& open)
{
    QImage picture;
    bool taken = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (taken || modal == nullptr || !modal->isVisible())
            return;
        taken = true;
        poll.stop();
        modal->move(80, 60);
        modal->activateWindow();
        PumpFor(kSettleMs);
        picture = modal->grab().toImage();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start(10);
    open();
    return picture;
}

// The Options sheet opened at one of its tabs.
template <int Tab> QImage ShootOptions(const Fixture& fixture)
{
    if (!fixture.check->Open())
        return {};
    return ShootModal([] { RunOptionsSheet(nullptr, Tab); });
}

// Site Properties at one of its tabs.
template <int Tab> QImage ShootSiteProperties(const Fixture& fixture)
{
    if (!fixture.check->Open())
        return {};
    return ShootModal([] { ShowSiteProperties(nullptr, Tab); });
}

// Page Properties of a found page with issues, deeper than the start page when there is one.
QImage ShootPageProperties(const Fixture& fixture)
{
    if (!fixture.check->Open())
        return {};
    CPage* chosen = nullptr;
    GetWeb().ForEachPage([&](CPage& page) {
        if (page.GetIssues().empty())
            return;
        if (chosen == nullptr || (chosen->GetDepth() <= 1 && page.GetDepth() > 1))
            chosen = &page;
    });
    if (chosen == nullptr) {
        std::fputs("qdialogs: the fixture check has no page with issues\n", stderr);
        return {};
    }
    CPageSheets sheets(nullptr);
    return ShootModal([&] { sheets.PageProperties(*chosen, 0); });
}

// The places the map folder is published to, as a user may have set them up.
const std::vector<PublishSite> kPublishSites = {
    {"Web server", "https://www.example.org/reports/site/", "ann", 0},
    {"Local copy", "file:///srv/www/site/", "", 0},
};

// Publish to Web over two sites of a settings file of its own, the second one chosen.
QImage ShootPublish(const Fixture& fixture)
{
    SettingsStore store((fixture.folder.parent_path() / "publish.sqlite").string());
    if (const std::string refused = SavePublishSites(kPublishSites, &store); !refused.empty()) {
        std::fprintf(stderr, "qdialogs: %s\n", refused.c_str());
        return {};
    }
    CPublishDlg dialog(nullptr, &store, (fixture.folder.parent_path() / "publish.netrc").string());
    dialog.SelectRow(1);
    return Picture(dialog);
}

// The site dialog editing the first of them, a password typed.
QImage ShootPublishSite(const Fixture&)
{
    CPublishSiteDlg dialog(kPublishSites[0], false, kPublishSites, 0);
    if (auto* password = Control<QLineEdit>(dialog, "password"))
        password->setText(QStringLiteral("secret"));
    return Picture(dialog);
}

// The task sheet of a weekly update with a publishing site, at one of its tabs.
template <int Tab> QImage ShootTaskSheet(const Fixture&)
{
    TaskTrigger trigger{TaskTrigger::Kind::weekly, 2025, 1, 6, 6, 30, 0x22, 1};
    std::string site = kPublishSites[0].name;
    CPropSheetEx sheet(QStringLiteral("Schedule update of site.qchk"));
    sheet.AddPage(new CTriggerPage(trigger));
    sheet.AddPage(new CSchedulePage(kPublishSites, site));
    sheet.SetStartPage(Tab);
    return Picture(sheet);
}

// Page Setup as its command shows it: Qt's dialog on a printer set up from a page setup's
// printer settings (the machine's defaults).
QImage ShootPageSetup(const Fixture&)
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer, CPageSetup().GetPrinterSettings());
    QPageSetupDialog dialog(&printer);
    return ShootModal([&] { dialog.exec(); });
}

struct Shot {
    const char* name;
    QImage (*shoot)(const Fixture&);
};
const Shot kShots[] = {
    {"wizard", ShootWizard},     {"editname", ShootEditName},       {"findpage", ShootFindPage},
    {"location", ShootLocation}, {"problems", ShootProblems},       {"export", ShootExport},
    {"saveas", ShootSaveAs},     {"balloon", ShootBalloonWithText}, {"balloon-title", ShootBalloonTitle},
    {"options-reports", ShootOptions<0>},
    {"options-blocks", ShootOptions<1>},
    {"options-links", ShootOptions<2>},
    {"options-domains", ShootOptions<3>},
    {"options-advanced", ShootOptions<4>},
    {"options-tools", ShootOptions<5>},
    {"siteprops", ShootSiteProperties<0>},
    {"siteprops-issues", ShootSiteProperties<1>},
    {"pageprops", ShootPageProperties},
    {"publish", ShootPublish},
    {"publish-site", ShootPublishSite},
    {"task-schedule", ShootTaskSheet<0>},
    {"task-publish", ShootTaskSheet<1>},
    {"page-setup", ShootPageSetup},
};

// The offscreen platform says that it cannot pass size hints on, shape or raise windows.
void DropPlatformNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

int Usage()
{
    std::fputs("usage: qdialogs --png DIR [NAME...]\nnames:", stderr);
    for (const Shot& shot : kShots)
        std::fprintf(stderr, " %s", shot.name);
    std::fputs("\n", stderr);
    return 1;
}

// A folder with a few files, so that the file dialogs list something.
bool MakeFixtureFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "example", ec);
    for (const char* name : {"example.qchk", "shop.qchk", "report.htm", "pages.csv"})
        std::ofstream(folder / name) << "fixture\n";
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--png") != 0)
        return Usage();
    const std::filesystem::path out = argv[2];
    std::vector<const Shot*> chosen;
    for (int i = 3; i < argc; ++i) {
        const Shot* shot = std::find_if(std::begin(kShots), std::end(kShots),
                                        [&](const Shot& s) { return std::strcmp(s.name, argv[i]) == 0; });
        if (shot == std::end(kShots)) {
            std::fprintf(stderr, "qdialogs: no dialog \"%s\"\n", argv[i]);
            return Usage();
        }
        chosen.push_back(shot);
    }
    if (chosen.empty())
        for (const Shot& shot : kShots)
            chosen.push_back(&shot);
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (!std::filesystem::is_directory(out)) {
        std::fprintf(stderr, "qdialogs: %s is not a folder\n", out.c_str());
        return 1;
    }

    Fixture fixture;
    char pattern[] = "/tmp/qdialogsXXXXXX";
    if (::mkdtemp(pattern) == nullptr || !MakeFixtureFolder(std::filesystem::path(pattern) / "Checks")) {
        std::fputs("qdialogs: no fixture folder\n", stderr);
        return 1;
    }
    // What Qt keeps of its dialogs (the file dialog's columns and places) stays in the run's
    // folder: every run starts as a first run does, and the user's own choices are left alone.
    ::setenv("XDG_CONFIG_HOME", (std::filesystem::path(pattern) / "config").c_str(), 1);

    // Offscreen unless a display is there (xvfb-run -a gives one).
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(DropPlatformNoise);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    fixture.folder = std::filesystem::path(pattern) / "Checks";
    fixture.exportTemplates = std::filesystem::path(QV_SOURCE_DIR) / "data" / "Exports" / "Reports";
    auto check = std::make_unique<FixtureCheck>(std::filesystem::path(pattern) / "Check");
    fixture.check = check.get();

    int status = 0;
    for (const Shot* shot : chosen) {
        const QImage picture = shot->shoot(fixture);
        const std::filesystem::path path = out / (std::string(shot->name) + ".png");
        if (picture.isNull() || !picture.save(QString::fromStdString(path.string()), "PNG")) {
            std::fprintf(stderr, "qdialogs: %s not drawn\n", path.c_str());
            status = 1;
            continue;
        }
        std::printf("%s.png %dx%d\n", shot->name, picture.width(), picture.height());
        std::fflush(stdout);
    }
    check.reset();
    std::filesystem::remove_all(pattern, ec);
    return status;
}
