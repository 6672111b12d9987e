// The program's message box over QMessageBox, installed as the error family's message box
// (SetMessageBoxHook). Styles as the error reports pass them: 0x10, 0x20, 0x30, 0x40 the
// critical, question, warning and information icons; low nibble 0 OK, 1 OK and Cancel, 3 Yes, No
// and Cancel, 4 Yes and No, 5 Retry and Cancel; 0x100 and 0x200 make the second or third button
// the default. Answers: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No. The title is the product name and
// the text is always plain; Escape answers Cancel, else No, else OK.
#pragma once

#include <string>

class QWidget;

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows the box modally over the owner and returns the answer. Off the user-interface thread it
// writes the text to stderr and answers OK.
int ShowMessageBox(const std::string& text, unsigned style);
// The window the boxes belong to (the main frame while it exists); null: none.
void SetMessageBoxOwner(QWidget* owner);
// Installs ShowMessageBox as the error family's message box.
void InstallMessageBox();
