// The Options sheet's pages.
#include "app/window/OptionsPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/KelvorApp.h"
#include "app/SheetValues.h"
#include "app/UiText.h"
#include "app/window/ToolsPage.h"
#include "foundation/Prefs.h"

namespace {

// Builds the Options sheet's five settings pages over one shared CPrefs and runs the sheet. Each
// page makes its widgets in its constructor and fills them from the prefs in Load. Validate may
// refuse OK, naming the field at fault, and Save copies the widgets back into the prefs. The sheet
// loads each page as it is added, and on OK runs Validate on every page before Save on any.
// RunOptionsSheet adds these pages and the tools page, opens at the requested tab, and has the
// prefs written to their store right after the pages have saved.
constexpr uint32_t kIdsOptions = 40016;
constexpr unsigned kIconWarning = 0x30;
constexpr uint32_t kNoticeUserAgent = 0xE0027;
// printf-style formats for the two slider labels; %2.2d pads the seconds to two digits, so 1
// minute and 5 seconds reads 1:05.
constexpr char kDelayFormat[] = "%.1f secs delay per page";
constexpr char kTimeoutFormat[] = "%d:%2.2d min:sec";

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPlainTextEdit* MakeListEdit(QWidget* parent, const char* name)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // No wrapping, so each list entry stays on one visible line however long it is.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    return edit;
}

void ShowListAtStart(QPlainTextEdit* edit, const std::vector<std::string>& items)
{
    edit->setPlainText(QString::fromStdString(JoinEditLines(items)));
    // Moves the caret to the top so a long list opens at its first entries.
    edit->moveCursor(QTextCursor::Start);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(text, parent);
    // With a buddy, the label's & mnemonic moves focus to that field.
    if (buddy != nullptr)
        label->setBuddy(buddy);
    return label;
}

} // namespace

// Reports ---------------------------------------------------------------------------------------

CReportsPage::CReportsPage(CPrefs& prefs)
    : CPropPage(QStringLiteral("Reports")), m_prefs(prefs),
      m_fields{{MakeNumberEdit("ctl10213", 1, 2000), 1, 2000},
               {MakeNumberEdit("ctl10214", 1, 500), 1, 500},
               {MakeNumberEdit("ctl10217", 1, 2000), 1, 2000},
               {MakeNumberEdit("ctl10218", 0, 2000), 0, 2000}}
{
    setObjectName(QStringLiteral("page223"));
    auto* layout = new QFormLayout(this);
    const char* texts[] = {"&Maximum pages shown for each issue: ", "Maximum line &numbers shown for each issue:",
                           "Maximum link limit for running rules:", "Maximum links checked on each external site:"};
    // texts[i] labels m_fields[i]; this index order is the one Load and Save use for the four
    // prefs.
    for (size_t i = 0; i < 4; ++i)
        layout->addRow(MakeLabel(this, QString::fromUtf8(texts[i]), m_fields[i].edit), m_fields[i].edit);
}

void CReportsPage::Load()
{
    // Same order as m_fields: issues, locations, link limit, external pages.
    const int32_t values[] = {m_prefs.maxIssueCount, m_prefs.maxLocationCount, m_prefs.limitLinksOut,
                              m_prefs.maxExternalPageCount};
    for (size_t i = 0; i < 4; ++i)
        m_fields[i].edit->setText(QString::number(values[i]));
}

std::optional<CPropPage::Refusal> CReportsPage::Validate()
{
    // The first field outside its range stops the check, and the sheet then shows that field.
    for (const Field& field : m_fields)
        if (auto refusal = NumberRefusal(field.edit, field.min, field.max))
            return refusal;
    return std::nullopt;
}

void CReportsPage::Save()
{
    // The sheet runs Save only after every page's Validate passed, so these texts parse within
    // their ranges.
    m_prefs.maxIssueCount = NumberOf(m_fields[0].edit);
    m_prefs.maxLocationCount = NumberOf(m_fields[1].edit);
    m_prefs.limitLinksOut = NumberOf(m_fields[2].edit);
    m_prefs.maxExternalPageCount = NumberOf(m_fields[3].edit);
}

// Blocks ----------------------------------------------------------------------------------------

CBlockPage::CBlockPage(CPrefs& prefs) : CPropPage(QStringLiteral("Blocks")), m_prefs(prefs)
{
    setObjectName(QStringLiteral("page107"));
    m_robots = MakeCheckBox(this, "ctl10053", "Obey &robots.txt");
    m_list = MakeListEdit(this, "ctl10052");
    m_cgi = MakeCheckBox(this, "ctl10093", "Ignore &CGI scripts");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_robots);
    layout->addWidget(MakeLabel(this, QStringLiteral("&Blocked Links:"), m_list));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_cgi);
}

void CBlockPage::Load()
{
    // Prefs keep these switches as integers; any nonzero value counts as on, and Save writes back
    // exactly 1 or 0.
    m_robots->setChecked(m_prefs.useRobotProtocol != 0);
    m_cgi->setChecked(m_prefs.ignoreCgiScripts != 0);
    ShowListAtStart(m_list, m_prefs.blockedUrlList.GetItems());
}

void CBlockPage::Save()
{
    m_prefs.useRobotProtocol = m_robots->isChecked() ? 1 : 0;
    m_prefs.ignoreCgiScripts = m_cgi->isChecked() ? 1 : 0;
    // The edit's text is split into lines, and the blocked list is refilled from them without
    // repeats.
    RefillListWithoutDuplicates(m_prefs.blockedUrlList, SplitEditLines(m_list->toPlainText().toStdString()));
}

// Links -----------------------------------------------------------------------------------------

CLinksPage::CLinksPage(CPrefs& prefs) : CPropPage(QStringLiteral("Links")), m_prefs(prefs)
{
    setObjectName(QStringLiteral("page171"));
    m_areaTags = MakeCheckBox(this, "ctl10070", "&Client-side image maps");
    m_paramTags = MakeCheckBox(this, "ctl10071", "&Java parameters");
    m_javaScript = MakeCheckBox(this, "ctl10072", "&JavaScript");
    m_upward = MakeCheckBox(this, "ctl10067", "&Upward Links");
    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_areaTags, m_paramTags, m_javaScript, m_upward})
        layout->addWidget(box);
    layout->addStretch(1);
}

void CLinksPage::Load()
{
    m_areaTags->setChecked(m_prefs.useAreaTags != 0);
    m_paramTags->setChecked(m_prefs.useParamTags != 0);
    m_javaScript->setChecked(m_prefs.parseJavaScript != 0);
    // Inverted: the box offers upward links, which the pref stores as useDirPaths being 0; Save
    // writes the inverse back.
    m_upward->setChecked(m_prefs.useDirPaths == 0);
}

void CLinksPage::Save()
{
    m_prefs.useAreaTags = m_areaTags->isChecked() ? 1 : 0;
    m_prefs.useParamTags = m_paramTags->isChecked() ? 1 : 0;
    m_prefs.parseJavaScript = m_javaScript->isChecked() ? 1 : 0;
    m_prefs.useDirPaths = m_upward->isChecked() ? 0 : 1;
}

// Domains ---------------------------------------------------------------------------------------

CSubsitePage::CSubsitePage(CPrefs& prefs) : CPropPage(QStringLiteral("Domains")), m_prefs(prefs)
{
    setObjectName(QStringLiteral("page167"));
    m_related = MakeCheckBox(this, "ctl10210", "Follow links to &related domains");
    m_list = MakeListEdit(this, "ctl10066");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_related);
    layout->addWidget(MakeLabel(this, QStringLiteral("Follow links to &additional domains:"), m_list));
    layout->addWidget(m_list, 1);
}

void CSubsitePage::Load()
{
    m_related->setChecked(m_prefs.visitSubDomains != 0);
    ShowListAtStart(m_list, m_prefs.subsiteUrlList.GetItems());
}

void CSubsitePage::Save()
{
    m_prefs.visitSubDomains = m_related->isChecked() ? 1 : 0;
    std::vector<std::string> domains;
    // Only lines DomainFromLine accepts are kept, in the form it returns; the rest are dropped
    // without a message.
    for (const std::string& line : SplitEditLines(m_list->toPlainText().toStdString()))
        if (std::optional<std::string> domain = DomainFromLine(line))
            domains.push_back(std::move(*domain));
    RefillListWithoutDuplicates(m_prefs.subsiteUrlList, domains);
}

// Advanced --------------------------------------------------------------------------------------

CRobotsPage::CRobotsPage(CPrefs& prefs) : CPropPage(QStringLiteral("Advanced")), m_prefs(prefs)
{
    setObjectName(QStringLiteral("page164"));
    // Slider ranges are in slider positions, not in the prefs' units; Save converts them.
    auto makeSlider = [this](const char* name, int min, int max) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::fromLatin1(name));
        slider->setRange(min, max);
        return slider;
    };
    m_delay = makeSlider("ctl10054", kDelaySliderMin, kDelaySliderMax);
    // A delay page step of 10 positions is 1000 in pageDelay, since Save multiplies by 100; a
    // timeout step of 60 is 60000 in pageTimeout.
    m_delay->setPageStep(10);
    m_timeout = makeSlider("ctl10060", kTimeoutSliderMin, kTimeoutSliderMax);
    m_timeout->setPageStep(60);
    m_delayLabel = new QLabel(this);
    m_delayLabel->setObjectName(QStringLiteral("ctl10061"));
    m_timeoutLabel = new QLabel(this);
    m_timeoutLabel->setObjectName(QStringLiteral("ctl10062"));

    auto* layout = new QVBoxLayout(this);
    // One grid for both sliders, so that they line up whatever their end labels' widths.
    auto* sliders = new QGridLayout;
    // Only the middle column, where the sliders sit, takes extra width.
    sliders->setColumnStretch(1, 1);
    int row = 0;
    // Each slider uses three rows: the caption across all columns, then low label, slider and high
    // label, then the value label across; row moves on by 3, so the second slider starts at row 3.
    auto addSlider = [&](const char* caption, const char* low, const char* high, QSlider* slider, QLabel* label) {
        sliders->addWidget(MakeLabel(this, QString::fromUtf8(caption), slider), row, 0, 1, 3);
        sliders->addWidget(new QLabel(QString::fromUtf8(low), this), row + 1, 0);
        sliders->addWidget(slider, row + 1, 1);
        sliders->addWidget(new QLabel(QString::fromUtf8(high), this), row + 1, 2);
        sliders->addWidget(label, row + 2, 0, 1, 3);
        row += 3;
    };
    addSlider("&Server Load:", "Heavy", "Light", m_delay, m_delayLabel);
    addSlider("&Page Timeout:", "10 secs", "60 mins", m_timeout, m_timeoutLabel);
    layout->addLayout(sliders);

    auto* explore = new QGroupBox(QStringLiteral("Exploration"), this);
    m_wholeSite = new QRadioButton(QStringLiteral("&Explore entire site"), explore);
    m_wholeSite->setObjectName(QStringLiteral("ctl10089"));
    m_onlyPages = new QRadioButton(QStringLiteral("&Only explore pages"), explore);
    m_onlyPages->setObjectName(QStringLiteral("ctl10090"));
    // Made as the page's child, then reparented into the group box that holds its row.
    m_depth = MakeNumberEdit("ctl10064", kDepthMin, kDepthMax);
    m_depth->setParent(explore);
    m_depth->setMaximumWidth(60);
    auto* exploreLayout = new QVBoxLayout(explore);
    exploreLayout->addWidget(m_wholeSite);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(m_onlyPages);
    depthRow->addWidget(m_depth);
    depthRow->addWidget(new QLabel(QStringLiteral("clicks from the start page"), explore));
    depthRow->addStretch(1);
    exploreLayout->addLayout(depthRow);
    layout->addWidget(explore);

    auto* agent = new QGroupBox(QStringLiteral("User Agent"), this);
    // Radio texts start empty; Load fills them from the prefs' user-agent strings.
    m_compatible = new QRadioButton(agent);
    m_compatible->setObjectName(QStringLiteral("ctl10219"));
    m_trackable = new QRadioButton(agent);
    m_trackable->setObjectName(QStringLiteral("ctl10220"));
    auto* agentLayout = new QVBoxLayout(agent);
    agentLayout->addWidget(m_compatible);
    agentLayout->addWidget(m_trackable);
    layout->addWidget(agent);
    layout->addStretch(1);

    // Either slider rewrites both labels; toggled on m_wholeSite also fires when m_onlyPages is
    // checked, because the two radios share a parent and are exclusive.
    connect(m_delay, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
    connect(m_timeout, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
    connect(m_wholeSite, &QRadioButton::toggled, this, [this] { UpdateDepthEdit(); });
}

void CRobotsPage::Load()
{
    // Pref values pass through the position helpers here, while Save multiplies positions by 100
    // and 1000.
    m_delay->setValue(DelaySliderPosition(m_prefs.pageDelay));
    m_timeout->setValue(TimeoutSliderPosition(m_prefs.pageTimeout));
    const int32_t depth = m_prefs.crawlDepth;
    // kExploreWholeSite is the stored value for the whole-site option; the edit then shows
    // kDepthShownForWholeSite, so switching to a depth starts from that number.
    if (depth == kExploreWholeSite) {
        m_wholeSite->setChecked(true);
        m_depth->setText(QString::number(kDepthShownForWholeSite));
    } else {
        m_onlyPages->setChecked(true);
        m_depth->setText(QString::number(depth));
    }
    // User-agent texts come from outside (the engine's own text): shown as plain text.
    m_compatible->setText(QStringLiteral("Compatible: ") + PlainUiText(m_prefs.GetUserAgent(0), true));
    m_trackable->setText(QStringLiteral("Trackable: ") + PlainUiText(m_prefs.GetUserAgent(1), true));
    (m_prefs.userAgent == 1 ? m_trackable : m_compatible)->setChecked(true);
    // setValue and setChecked send no signal when the state is unchanged, so both updates are
    // called directly.
    UpdateLabels();
    UpdateDepthEdit();
}

void CRobotsPage::UpdateLabels()
{
    m_delayLabel->setText(QString::fromStdString(FormatDelayLabel(kDelayFormat, m_delay->value())));
    m_timeoutLabel->setText(QString::fromStdString(FormatTimeoutLabel(kTimeoutFormat, m_timeout->value())));
}

void CRobotsPage::UpdateDepthEdit()
{
    // The depth can be edited only while the depth-limited option is chosen.
    m_depth->setEnabled(m_onlyPages->isChecked());
}

std::optional<CPropPage::Refusal> CRobotsPage::Validate()
{
    // The depth is checked only when it will be saved; with the whole site chosen, any text in the
    // edit is accepted.
    if (m_onlyPages->isChecked())
        return NumberRefusal(m_depth, kDepthMin, kDepthMax);
    return std::nullopt;
}

void CRobotsPage::Save()
{
    // Values other than 1 count as the compatible agent, as in Load.
    const int32_t oldAgent = m_prefs.userAgent == 1 ? 1 : 0;
    const int32_t newAgent = m_trackable->isChecked() ? 1 : 0;
    // The notice is shown before any pref on this page is written.
    if (newAgent != oldAgent)
        ShowMessageCode(kIconWarning, kNoticeUserAgent);
    // Example: delay position 15 is stored as 1500 and timeout position 90 as 90000.
    m_prefs.pageDelay = m_delay->value() * 100;
    m_prefs.pageTimeout = m_timeout->value() * 1000;
    m_prefs.crawlDepth = m_wholeSite->isChecked() ? kExploreWholeSite : NumberOf(m_depth);
    // userAgent is written only on a change, so an unusual stored value survives an OK that leaves
    // the choice alone.
    if (newAgent != oldAgent)
        m_prefs.userAgent = newAgent;
}

// The sheet -------------------------------------------------------------------------------------

int RunOptionsSheet(QWidget* owner, int startPage)
{
    // An automatic run never opens the sheet and answers Cancel.
    if (IsAutomaticRun())
        return kDialogCancel;
    CPrefs& prefs = GetGlobalPrefs();
    CPropSheetEx sheet(UiText(kIdsOptions), owner);
    sheet.setObjectName(QStringLiteral("sheetOptions"));
    // This order fixes the tab indexes that startPage refers to, 0 for Reports through 5 for
    // Tools; AddPage also loads each page from the prefs.
    sheet.AddPage(new CReportsPage(prefs));
    sheet.AddPage(new CBlockPage(prefs));
    sheet.AddPage(new CLinksPage(prefs));
    sheet.AddPage(new CSubsitePage(prefs));
    sheet.AddPage(new CRobotsPage(prefs));
    sheet.AddPage(new CToolsPage(prefs));
    // Indexes out of range are clamped to the first or the last tab.
    sheet.SetStartPage(startPage);
    // Written at once, so that a crash loses nothing and a scheduled run sees the new values.
    sheet.SetAfterSave([&prefs] { prefs.Save(); });
    return sheet.DoModal();
}
