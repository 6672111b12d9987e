// CProbsDlg: the crawl-problems dialog (147): the warning icon (10023), what happened, the issue
// tree of the crawl problems (10038, made by the installed factory) and OK. It is shown after a
// crawl that met problems once a factory for the tree has been set.
#pragma once

#include <functional>

#include "app/window/DialogEx.h"

// Makes the issue tree that lists the crawl problems, as a child of parent.
using IssueTreeFactory = std::function<QWidget*(QWidget* parent)>;

class CProbsDlg : public CDialogEx {
public:
    CProbsDlg(const IssueTreeFactory& factory, QWidget* parent = nullptr);
};

// Sets the tree factory and installs the crawl-problems hook showing the dialog modally over
// owner; a null factory or owner, or an automatic run, removes the hook (nothing is shown).
void SetIssueTreeFactory(IssueTreeFactory factory, QWidget* owner);
