// The crawl-problems dialog.
#include "app/window/ProbsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "crawl/CrawlHooks.h"
#include "foundation/Error.h"

// Builds the crawl-problems dialog and installs the hook that shows it. The constructor puts a
// warning icon beside the explanation, then the issue tree when the factory yields one, then a
// single OK that accepts. SetIssueTreeFactory either clears the crawl-problems hook or sets one
// holding the factory and a QPointer to owner. When that hook fires after the owner is gone, or
// during an automatic run, no dialog is shown.
CProbsDlg::CProbsDlg(const IssueTreeFactory& factory, QWidget* parent) : CDialogEx(parent)
{
    setObjectName(QStringLiteral("dialog147"));
    setWindowTitle(QStringLiteral("_PRODUCT_"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ctl10023"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    auto* text =
        new QLabel(QStringLiteral("Some problems were detected during crawling. You can get back to this error "
                                  "summary by selecting Properties from the View menu."),
                   this);
    text->setWordWrap(true);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // An empty factory, or one that returns null, leaves the dialog without a tree.
    if (QWidget* tree = factory ? factory(this) : nullptr) {
        tree->setObjectName(QStringLiteral("ctl10038"));
        layout->addWidget(tree, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl1"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void SetIssueTreeFactory(IssueTreeFactory factory, QWidget* owner)
{
    if (!factory || owner == nullptr || IsAutomaticRun()) {
        SetCrawlProblemsHook(nullptr);
        return;
    }
    // The owner is held by QPointer because the hook can outlive the window it was set with.
    SetCrawlProblemsHook([factory = std::move(factory), owner = QPointer<QWidget>(owner)] {
        if (owner != nullptr && !IsAutomaticRun())
            RunDialogModal<CProbsDlg>(factory, owner.data());
    });
}
