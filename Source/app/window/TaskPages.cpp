// The task sheet's tabs.
#include "app/window/TaskPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/UiText.h"
#include "app/schedule/TaskSheetDecisions.h"

namespace {

constexpr uint32_t kIdsWeekdayNames = 40164;
constexpr uint32_t kIdsNoteNoSites = 10143;
constexpr uint32_t kIdsScheduleTab = 41040;
constexpr uint32_t kIdsKindLabel = 41041;
constexpr uint32_t kIdsKindNames = 41042;
constexpr uint32_t kIdsTimeLabel = 41043;
constexpr uint32_t kIdsDateLabel = 41044;
constexpr uint32_t kIdsWeekdaysLabel = 41045;
constexpr uint32_t kIdsDayOfMonthLabel = 41046;
constexpr uint32_t kIdsPublishTab = 41049;
constexpr uint32_t kIdsPublishIntro = 41050;
constexpr uint32_t kIdsServerLabel = 41051;
constexpr uint32_t kIdsAddressLabel = 41052;

QLabel* MakeLabel(QWidget* parent, uint32_t id, QWidget* buddy = nullptr)
{
    auto* label = new QLabel(UiText(id), parent);
    if (buddy != nullptr)
        label->setBuddy(buddy);
    return label;
}

QString ToUi(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The Schedule tab --------------------------------------------------------------------------------

CTriggerPage::CTriggerPage(TaskTrigger& trigger, std::function<std::time_t()> now)
    : CPropPage(UiText(kIdsScheduleTab)), m_trigger(trigger), m_now(std::move(now))
{
    setObjectName(QStringLiteral("pageSchedule"));
    if (!m_now)
        m_now = [] { return std::time(nullptr); };

    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    // The kind names come as one newline-separated text. Their order must match TaskTrigger::Kind,
    // because the combo's index is cast straight to the kind.
    m_kind->addItems(UiText(kIdsKindNames).split(QLatin1Char('\n')));

    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("time"));
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));

    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_date->setMinimumDate(QDate(1970, 1, 1));

    m_weekdaysRow = new QWidget(this);
    auto* days = new QHBoxLayout(m_weekdaysRow);
    days->setContentsMargins(0, 0, 0, 0);
    const QStringList names = UiText(kIdsWeekdayNames).split(QLatin1Char('\n'));
    // Monday first, as the trigger's text names them.
    for (int i = 1; i <= 7; ++i) {
        // i % 7 maps 1 to 6 onto themselves and 7 onto 0, so box 0 is added last. m_days stays
        // indexed by weekday number, which matches bit positions in weekdays.
        const int day = i % 7;
        // A missing name falls back to the day's number.
        m_days[day] = new QCheckBox(day < names.size() ? names[day] : QString::number(day), m_weekdaysRow);
        m_days[day]->setObjectName(QStringLiteral("day%1").arg(day));
        days->addWidget(m_days[day]);
    }
    days->addStretch(1);

    m_dayOfMonth = new QSpinBox(this);
    m_dayOfMonth->setObjectName(QStringLiteral("dayOfMonth"));
    m_dayOfMonth->setRange(1, 31);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("triggerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFrameShape(QFrame::StyledPanel);

    auto* grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, kIdsKindLabel, m_kind), 0, 0);
    grid->addWidget(m_kind, 0, 1, Qt::AlignLeft);
    grid->addWidget(MakeLabel(this, kIdsTimeLabel, m_time), 1, 0);
    grid->addWidget(m_time, 1, 1, Qt::AlignLeft);
    grid->addWidget(MakeLabel(this, kIdsDateLabel, m_date), 2, 0);
    grid->addWidget(m_date, 2, 1, Qt::AlignLeft);
    m_weekdaysLabel = MakeLabel(this, kIdsWeekdaysLabel);
    grid->addWidget(m_weekdaysLabel, 3, 0);
    grid->addWidget(m_weekdaysRow, 3, 1);
    m_dayOfMonthLabel = MakeLabel(this, kIdsDayOfMonthLabel, m_dayOfMonth);
    grid->addWidget(m_dayOfMonthLabel, 4, 0);
    grid->addWidget(m_dayOfMonth, 4, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(grid);
    layout->addStretch(1);

    // A change of kind shows or hides the weekday and day-of-month rows before the text is
    // rebuilt.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        ShowKindFields();
        UpdateText();
    });
    connect(m_time, &QTimeEdit::timeChanged, this, [this] { UpdateText(); });
    connect(m_date, &QDateEdit::dateChanged, this, [this] { UpdateText(); });
    for (QCheckBox* box : m_days)
        connect(box, &QCheckBox::toggled, this, [this] { UpdateText(); });
    connect(m_dayOfMonth, &QSpinBox::valueChanged, this, [this] { UpdateText(); });
}

void CTriggerPage::Load()
{
    // The blocker stops the kind change from running ShowKindFields and UpdateText while the other
    // controls still hold old values; both run once at the end of this method.
    const QSignalBlocker blockKind(m_kind);
    m_kind->setCurrentIndex(static_cast<int>(m_trigger.kind));
    m_time->setTime(QTime(m_trigger.hour, m_trigger.minute));
    const QDate date(m_trigger.year, m_trigger.month, m_trigger.day);
    // An invalid stored date, such as one with month 0, is replaced by today's date.
    m_date->setDate(date.isValid() ? date : QDate::currentDate());
    for (int day = 0; day < 7; ++day)
        m_days[day]->setChecked((m_trigger.weekdays & (1u << day)) != 0);
    m_dayOfMonth->setValue(m_trigger.dayOfMonth);
    ShowKindFields();
    UpdateText();
}

TaskTrigger CTriggerPage::Edited() const
{
    TaskTrigger trigger = m_trigger;
    // A combo with no selection reports -1, which is clamped to kind 0.
    trigger.kind = static_cast<TaskTrigger::Kind>(std::max(0, m_kind->currentIndex()));
    const QTime time = m_time->time();
    trigger.hour = time.hour();
    trigger.minute = time.minute();
    const QDate date = m_date->date();
    trigger.year = date.year();
    trigger.month = date.month();
    trigger.day = date.day();
    const TriggerFields fields = FieldsOfKind(trigger.kind);
    // Only the chosen kind's fields count; the others keep what the trigger held.
    if (fields.weekdays) {
        // The weekdays value is rebuilt from the boxes: with day1 and day3 checked it becomes 2 |
        // 8 = 10.
        trigger.weekdays = 0;
        for (int day = 0; day < 7; ++day)
            if (m_days[day]->isChecked())
                trigger.weekdays |= 1u << day;
    }
    if (fields.dayOfMonth)
        trigger.dayOfMonth = m_dayOfMonth->value();
    return trigger;
}

std::optional<CPropPage::Refusal> CTriggerPage::Validate()
{
    // The present moment is read when validation runs, not when the page was built.
    const std::optional<TriggerRefusal> refusal = CheckTaskTrigger(Edited(), m_now());
    if (!refusal)
        return std::nullopt;
    // The time field takes the focus for any refusal that is not about weekdays or the day of
    // month. A weekday refusal focuses day1, the first box shown.
    QWidget* field = m_time;
    if (refusal->field == TriggerRefusal::Field::weekdays)
        field = m_days[1];
    else if (refusal->field == TriggerRefusal::Field::dayOfMonth)
        field = m_dayOfMonth;
    return Refusal{field, refusal->message};
}

void CTriggerPage::Save()
{
    // Writes into the trigger reference given to the constructor, which is the copy that
    // ShowTaskSheet commits only on OK.
    m_trigger = Edited();
}

void CTriggerPage::ShowKindFields()
{
    // Clamped the same way as in Edited, so an empty combo shows kind 0's fields.
    const TriggerFields fields = FieldsOfKind(static_cast<TaskTrigger::Kind>(std::max(0, m_kind->currentIndex())));
    m_weekdaysLabel->setHidden(!fields.weekdays);
    m_weekdaysRow->setHidden(!fields.weekdays);
    m_dayOfMonthLabel->setHidden(!fields.dayOfMonth);
    m_dayOfMonth->setHidden(!fields.dayOfMonth);
}

void CTriggerPage::UpdateText()
{
    // The text reflects the controls' current values, not the stored trigger.
    m_text->setText(ToUi(FormatTriggerText(Edited())));
}

// The Publish tab ---------------------------------------------------------------------------------

CSchedulePage::CSchedulePage(std::vector<PublishSite> sites, std::string& site)
    : CPropPage(UiText(kIdsPublishTab)), m_sites(std::move(sites)), m_site(site)
{
    setObjectName(QStringLiteral("page198"));
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("ctl10142"));
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_note = new QLabel(UiText(kIdsNoteNoSites), this);
    m_note->setObjectName(QStringLiteral("ctl10143"));
    m_note->setWordWrap(true);
    m_note->hide();
    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("ctl10145"));
    m_address->setTextFormat(Qt::PlainText);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* intro = MakeLabel(this, kIdsPublishIntro);
    intro->setWordWrap(true);
    auto* server = new QHBoxLayout;
    server->addWidget(MakeLabel(this, kIdsServerLabel, m_list));
    server->addWidget(m_list, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(server);
    layout->addWidget(m_note);
    layout->addSpacing(8);
    layout->addWidget(MakeLabel(this, kIdsAddressLabel));
    layout->addWidget(m_address);
    layout->addStretch(1);

    connect(m_list, &QComboBox::currentIndexChanged, this, [this] { UpdateAddress(); });
}

void CSchedulePage::Load()
{
    // The list is filled on the first Load only. Later Loads keep the current selection and just
    // refresh the address.
    if (m_list->count() == 0) {
        const QSignalBlocker block(m_list);
        // MakePublishList decides the rows, which one is selected, whether the list is enabled and
        // whether the no-sites note shows.
        const PublishList list = MakePublishList(m_sites, m_site);
        for (const PublishListRow& row : list.rows)
            m_list->addItem(ToUi(row.text), row.data);
        // Signals are blocked while filling, so UpdateAddress runs once, after the loop.
        m_list->setCurrentIndex(static_cast<int>(list.selected));
        m_list->setEnabled(list.enabled);
        m_note->setHidden(!list.noteShown);
    }
    UpdateAddress();
}

void CSchedulePage::Save()
{
    // Each row's data is read as an int and mapped back to a site by PublishSiteOfRow. An empty
    // list gives an invalid QVariant, whose toInt is 0.
    m_site = PublishSiteOfRow(m_sites, m_list->currentData().toInt());
}

void CSchedulePage::UpdateAddress()
{
    // Uses the same row-data mapping as Save, so the address shown matches the site that would be
    // saved.
    m_address->setText(ToUi(PublishAddressText(m_sites, m_list->currentData().toInt())));
}
