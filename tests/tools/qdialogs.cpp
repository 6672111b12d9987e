// qdialogs: a developer command that shows the program's dialogs with small fixture data, offscreen
// (or on the display under xvfb-run -a), and draws each into a PNG picture a person can look at.
//
//   qdialogs --png DIR [NAME...]
//
// Writes DIR/NAME.png for each name given (every dialog of the table when none is), and prints
// "NAME.png WxH" for each. A balloon tip is its own top-level window: it is composed over the
// window it points into, both at their screen places. Exit status 0, or 1 with a message.
//
// A dialog is added with a function that shows it and returns its picture, and a row in kShots.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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
#include <optional>
#include <string>
#include <vector>

#include "app/window/BalloonMsgWnd.h"
#include "app/window/CheckWizardDlg.h"
#include "app/window/EditNameDlg.h"
#include "app/window/FindPageDialog.h"
#include "app/window/LocationDlg.h"
#include "app/window/ProbsDlg.h"
#include "app/window/SaveFileDialog.h"
#include "foundation/PrefsList.h"

namespace {

constexpr int kSettleMs = 250;

// What the dialogs are shown with.
struct Fixture {
    std::filesystem::path folder; // a small folder for the file dialogs
    std::filesystem::path exportTemplates;
    std::vector<std::string> recent{"http://www.example.com/", "http://shop.example.com/catalogue/",
                                    "https://news.example.org/"};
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

// The export types as the Export command lists them: HTML, then one per export template
// "name.extension.xsl" of the shipped reports folder.
std::string ExportFilter(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(".xsl") != std::string::npos)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string filter = "HTML (*.htm)|*.htm*|";
    for (const std::string& file : names) {
        const size_t first = file.find('.');
        const size_t second = file.find('.', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string extension = file.substr(first + 1, second - first - 1);
        filter += file.substr(0, first) + " (*." + extension + ")|*." + extension + "|";
    }
    return filter + "|";
}

QImage ShootExport(const Fixture& fixture)
{
    CExportDlg dialog(ExportFilter(fixture.exportTemplates), 2, fixture.folder.string(), "Export", "qchk");
    dialog.resize(640, 420);
    return Picture(dialog);
}

QImage ShootSaveAs(const Fixture& fixture)
{
    CSaveAsDialog dialog("Site Files (*.qchk)|*.qchk|XML Files (*.xml)|*.xml||", 1, fixture.folder.string(),
                         "example.qchk", "");
    dialog.resize(640, 420);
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

struct Shot {
    const char* name;
    QImage (*shoot)(const Fixture&);
};
const Shot kShots[] = {
    {"wizard", ShootWizard},     {"editname", ShootEditName},       {"findpage", ShootFindPage},
    {"location", ShootLocation}, {"problems", ShootProblems},       {"export", ShootExport},
    {"saveas", ShootSaveAs},     {"balloon", ShootBalloonWithText}, {"balloon-title", ShootBalloonTitle},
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

    // Offscreen unless a display is there (xvfb-run -a gives one).
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(DropPlatformNoise);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Fixture fixture;
    char pattern[] = "/tmp/qdialogsXXXXXX";
    if (::mkdtemp(pattern) == nullptr || !MakeFixtureFolder(std::filesystem::path(pattern) / "Checks")) {
        std::fputs("qdialogs: no fixture folder\n", stderr);
        return 1;
    }
    fixture.folder = std::filesystem::path(pattern) / "Checks";
    fixture.exportTemplates = std::filesystem::path(QV_SOURCE_DIR) / "data" / "Exports" / "Reports";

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
    }
    std::filesystem::remove_all(pattern, ec);
    return status;
}
