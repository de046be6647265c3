#pragma once
// A page's alert, confirm and prompt, shown by the layer itself. Not modal: a window manager's
// close still reaches the main window while one is open (Qt drops it for a window under a
// modal dialog). Each runs a loop of its own, which a close ends at once.

#include <QString>

class QWidget;

enum class TPageDialogKind { Alert, Confirm, Prompt };

struct TPageDialogAnswer {
  bool Accepted = false;
  QString Text;  // a prompt's answer
};

// Shows the dialog over `parent` and returns once the user answers it or a close ends it.
// An ended confirm counts as accepted (a close answers "leave this page?" for the page), an
// ended prompt as cancelled.
TPageDialogAnswer RunPageDialog(QWidget* parent, TPageDialogKind kind, const QString& title,
                                const QString& text, const QString& defaultValue = QString());

// Ends every open page dialog; their loops return as soon as the message loop runs again.
void EndPageDialogs();
