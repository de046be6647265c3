#pragma once
// The browser's page: its console (where the renderers' process messages arrive), which
// navigations go on, and its alert, confirm, prompt and file chooser, which a close ends.

#include <QPointer>
#include <QWebEnginePage>
#include <functional>

#include "uCEFFileDialog.h"
#include "uCEFPageDialog.h"

class TPage : public QWebEnginePage {
 public:
  TPage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QString&)> console);

  std::function<void(const QUrl&)> FBeforeBrowse;  // main frame only

  bool FForceClose = false;
  int FDialogs = 0;  // page dialogs and file choosers whose own loop is running
  QPointer<TCefDialogGuard> FDialogGuard;
  // Whether a navigation goes on in the page; without it, any the engine shows itself.
  std::function<bool(const QUrl&, NavigationType, bool)> OnNavigate;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptAlert(const QUrl& origin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;

 private:
  // The engine's own wording, over the program's window.
  TPageDialogAnswer Dialog(TPageDialogKind kind, const QString& title, const QUrl& origin,
                           const QString& msg, const QString& defaultValue = QString());

  std::function<void(const QString&)> FConsole;
};
