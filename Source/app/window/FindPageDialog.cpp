// The Find Page dialog.
#include "app/window/FindPageDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/DialogDecisions.h"
#include "app/UiGuard.h"
#include "app/window/DialogEx.h"
#include "app/window/MapTreeView.h"
#include "crawl/Page.h"
#include "foundation/Error.h"

namespace {

// The message reported when the finder returns no page.
constexpr uint32_t kNoMatchingPages = 0xE002B;

std::string& KeptFindText()
{
    // A function-local static is shared by every Find Page dialog and lasts for the whole process,
    // which is how the text survives between openings.
    static std::string text;
    return text;
}

// The wait cursor while a search runs, restored on every way out.
class WaitCursor {
public:
    // The override cursor is set and restored in a pair, so an exception thrown by the finder
    // still restores the normal cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QLabel* ResultLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so a page title or address is never read as rich text; the text can be selected
    // with the mouse and copied.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CFindPageDialog::CFindPageDialog(PageFinder finder, QWidget* parent) : QDialog(parent), m_finder(std::move(finder))
{
    setObjectName(QStringLiteral("dialog222"));
    setWindowTitle(QStringLiteral("Find Page"));
    // The edit starts with the text kept from the previous opening.
    m_edit = new QLineEdit(QString::fromStdString(KeptFindText()), this);
    m_edit->setObjectName(QStringLiteral("ctl10000"));
    auto* label =
        new QLabel(QStringLiteral("&Enter any part of the page title or address (URL) you want to find:"), this);
    label->setWordWrap(true);
    label->setBuddy(m_edit);
    m_title = ResultLabel("ctl10230", this);
    m_address = ResultLabel("ctl10229", this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = buttons->addButton(QStringLiteral("&Next"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("ctl1"));
    // Next is the default button, so Return searches forward.
    next->setDefault(true);
    QPushButton* prev = buttons->addButton(QStringLiteral("&Prev"), QDialogButtonBox::ActionRole);
    prev->setObjectName(QStringLiteral("ctl3"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("ctl2"));
    ConnectGuarded(next, &QPushButton::clicked, this, [this] { Find(false); });
    ConnectGuarded(prev, &QPushButton::clicked, this, [this] { Find(true); });
    // Only Cancel closes the dialog, since neither Next nor Prev accepts it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Every change to the edit updates the kept text, so it is kept even when the dialog ends with
    // Cancel.
    connect(m_edit, &QLineEdit::textChanged, this, [](const QString& text) { SetKeptText(text.toStdString()); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_title);
    layout->addWidget(m_address);
    layout->addWidget(buttons);
}

int CFindPageDialog::DoModal()
{
    return RunModalUnlessAutomatic(*this);
}

void CFindPageDialog::Find(bool backwards)
{
    const std::string text = m_edit->text().toStdString();
    // An empty text or a missing finder does nothing, and no message is shown.
    if (text.empty() || !m_finder)
        return;
    std::optional<FoundPage> found;
    {
        WaitCursor wait;
        found = m_finder(text, backwards);
    }
    // With no match, both labels keep the previous result.
    if (!found) {
        CError(kNoMatchingPages, 0, QV_SOURCE_FILE, __LINE__).ReportError(0x30);
        return;
    }
    m_address->setText(QString::fromStdString(found->address));
    // The title label shows what FoundTitleText makes from both the address and the title.
    m_title->setText(QString::fromStdString(FoundTitleText(found->address, found->title)));
}

const std::string& CFindPageDialog::KeptText()
{
    return KeptFindText();
}

void CFindPageDialog::SetKeptText(std::string text)
{
    KeptFindText() = std::move(text);
}

PageFinder TreePaneFinder(CMapTreeView& tree)
{
    // A QPointer is captured, so once the tree pane is destroyed the finder returns none instead
    // of reaching a dead pane.
    return [pane = QPointer<CMapTreeView>(&tree)](const std::string& text, bool backwards) -> std::optional<FoundPage> {
        if (pane == nullptr)
            return std::nullopt;
        CPage* page = pane->FindInTree(text, backwards);
        if (page == nullptr)
            return std::nullopt;
        // The address and title are copied out as strings, so the answer does not depend on the
        // page staying alive.
        return FoundPage{page->GetUrl().str(), page->GetTitle().str()};
    };
}
