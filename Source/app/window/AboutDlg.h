// CAboutDlg: the About box (dialog 102): picture 161 and the product's name and version on white.
#pragma once

#include "app/window/DialogEx.h"

class CAboutDlg : public CDialogEx {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
