#pragma once
// Copying from script (navigator.clipboard.writeText, execCommand('copy')) for a page allowed
// to, and only just after the user's click or key press in it; reading the clipboard from script
// is refused to every page.

class QWebEnginePage;

void AllowClipboardWrite(QWebEnginePage* page, bool allow);
