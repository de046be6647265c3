#pragma once
// Why a page's request to share the screen was refused at once, and what works instead: a
// short message owned by the form, not modal, gone with the form's close.

class QWidget;

// Shows the message, or raises it when it is open already.
void ShowScreenCaptureNotice(QWidget* owner);
void CloseScreenCaptureNotice(QWidget* owner);
