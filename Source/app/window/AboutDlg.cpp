// The About box.
#include "app/window/AboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/UiText.h"
#include "foundation/ProductVersion.h"

namespace {

constexpr uint32_t kIdsAboutTitle = 40967;
// The picture's margin (6 dialog units).
constexpr int kMargin = 12;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogEx(parent)
{
    setObjectName(QStringLiteral("dialog102"));
    setWindowTitle(UiText(kIdsAboutTitle));
    // The window background is filled from the palette, so setting its Window colour to white
    // paints the whole dialog white behind the picture and the name.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("bitmap161"));
    picture->setPixmap(QPixmap(QStringLiteral(":/bitmaps/161.png")));
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("ctl10014"));
    name->setTextFormat(Qt::PlainText);
    // Plain text keeps the product name from being read as rich text; the version is converted
    // from its view with its explicit size, so it needs no terminating null.
    name->setText(UiText(kIdsProductName) + u' ' + QString::fromUtf8(kProductVersion.data(), kProductVersion.size()));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(buttons);
    // SetFixedSize gives the dialog exactly its layout's size hint and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
