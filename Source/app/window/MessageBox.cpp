// The message box.
#include "app/window/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <vector>

#include "app/UiText.h"
#include "foundation/Error.h"
#include "foundation/ErrorLine.h"

namespace {

// Maps a numeric style onto a QMessageBox, and the button the user pressed back onto an answer
// code. ButtonsOf reads the low nibble for the button set and IconOf the next nibble for the icon;
// bits 0x100 and 0x200 pick the default button. ShowMessageBox builds the box and runs it modally
// over g_owner, which SetMessageBoxOwner sets and which becomes null by itself once that widget is
// destroyed. InstallMessageBox hands ShowMessageBox to SetMessageBoxHook.
QPointer<QWidget> g_owner;

// Pairs the Qt button shown with the code returned when it is clicked; the vector's order is the
// display order that the default-button bits index into.
struct ButtonChoice {
    QMessageBox::StandardButton button;
    int answer;
};

// Unknown low-nibble values, 2 among them, fall back to OK alone, so the list is never empty.
std::vector<ButtonChoice> ButtonsOf(unsigned style)
{
    switch (style & 0x0F) {
    case 1:
        return {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
    case 3:
        return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}, {QMessageBox::Cancel, kAnswerCancel}};
    case 4:
        return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
    case 5:
        return {{QMessageBox::Retry, kAnswerRetry}, {QMessageBox::Cancel, kAnswerCancel}};
    default:
        return {{QMessageBox::Ok, kAnswerOk}};
    }
}

QMessageBox::Icon IconOf(unsigned style)
{
    switch (style & 0xF0) {
    case 0x10:
        return QMessageBox::Critical;
    case 0x20:
        return QMessageBox::Question;
    case 0x30:
        return QMessageBox::Warning;
    case 0x40:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The button Escape presses: Cancel, else No, else OK.
QMessageBox::StandardButton EscapeOf(const std::vector<ButtonChoice>& buttons)
{
    for (QMessageBox::StandardButton wanted : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        for (const ButtonChoice& choice : buttons)
            if (choice.button == wanted)
                return wanted;
    // Each set ButtonsOf makes holds OK, No or Cancel, so this return is not reached with them.
    return buttons.front().button;
}

} // namespace

int ShowMessageBox(const std::string& text, unsigned style)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or off its thread, no box is built; the text goes to WriteErrorLine and
    // the answer is OK.
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        WriteErrorLine(text);
        return kAnswerOk;
    }
    const std::vector<ButtonChoice> buttons = ButtonsOf(style);
    QMessageBox box(IconOf(style), UiText(kIdsProductName), PlainUiText(text, false), QMessageBox::NoButton,
                    g_owner.data());
    box.setTextFormat(Qt::PlainText);
    for (const ButtonChoice& choice : buttons)
        box.addButton(choice.button);
    // Example: style 0x103 gives Yes, No and Cancel with No as the default; 0x200 on a two-button
    // style points past the end and falls back to the first button.
    size_t defaultIndex = (style & 0x200) ? 2 : (style & 0x100) ? 1 : 0;
    if (defaultIndex >= buttons.size())
        defaultIndex = 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    box.setEscapeButton(EscapeOf(buttons));
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // A null clicked button never matches here, so it falls through to the Escape answer below.
    for (const ButtonChoice& choice : buttons)
        if (clicked != nullptr && clicked == box.button(choice.button))
            return choice.answer;
    // Closed some other way: as Escape.
    const QMessageBox::StandardButton escape = EscapeOf(buttons);
    for (const ButtonChoice& choice : buttons)
        if (choice.button == escape)
            return choice.answer;
    return kAnswerCancel;
}

void SetMessageBoxOwner(QWidget* owner)
{
    g_owner = owner;
}

void InstallMessageBox()
{
    SetMessageBoxHook([](const std::string& text, unsigned style) { return ShowMessageBox(text, style); });
}
