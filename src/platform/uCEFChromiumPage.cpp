/*
 * Routes the engine page's console output, navigation decisions and script dialogs through the
 * program's hooks. Console messages go to FConsole unless the program is exiting. A navigation is
 * refused for program resources; otherwise OnNavigate or the scheme list decides, and an accepted
 * main-frame navigation is reported to FBeforeBrowse. Alerts, confirms, prompts and file choosers
 * count themselves in FDialogs while their own loop runs, and once FForceClose is set they answer
 * at once without showing anything.
 */
#include "uCEFChromiumPage.h"

#include <QCoreApplication>
#include <QWebEngineView>

#include "uCEFDesktopUrl.h"
#include "uCEFResourceGuard.h"
#include "uOs.h"

TPage::TPage(QWebEngineProfile* profile, QObject* parent,
             std::function<void(const QString&)> console)
    : QWebEnginePage(profile, parent), FConsole(std::move(console)) {}

void TPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                     const QString&) {
  // The page's own console output is not ours to print. Once the program is ending, no
  // request reaches the form.
  if (!ExitUnderWay()) FConsole(message);
}

bool TPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // A URL that IsProgramResource matches is refused before OnNavigate is asked.
  if (IsProgramResource(url)) return false;
  // Without OnNavigate, a mailto link is refused because its scheme is not in EngineShowsScheme's
  // list, while an https link goes on.
  const bool accept = OnNavigate ? OnNavigate(url, type, isMainFrame) : EngineShowsScheme(url);
  // Only accepted main-frame navigations reach FBeforeBrowse, so a refused link or a subframe load
  // reports nothing.
  if (accept && isMainFrame && FBeforeBrowse && !ExitUnderWay()) FBeforeBrowse(url);
  return accept;
}

void TPage::javaScriptAlert(const QUrl& origin, const QString& msg) {
  if (FForceClose) return;
  Dialog(TPageDialogKind::Alert, QCoreApplication::translate("TChromium", "Javascript Alert - %1"),
         origin, msg);
}

bool TPage::javaScriptConfirm(const QUrl& origin, const QString& msg) {
  // A forced close answers the page's "leave this page?" for it.
  if (FForceClose) return true;
  return Dialog(TPageDialogKind::Confirm,
                QCoreApplication::translate("TChromium", "Javascript Confirm - %1"), origin, msg)
      .Accepted;
}

bool TPage::javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                             QString* result) {
  // A forced close answers a prompt as cancelled and leaves result untouched.
  if (FForceClose) return false;
  const auto answer = Dialog(TPageDialogKind::Prompt,
                             QCoreApplication::translate("TChromium", "Javascript Prompt - %1"),
                             origin, msg, defaultValue);
  // The text is written only when the prompt was accepted and the engine passed a buffer.
  if (answer.Accepted && result) *result = answer.Text;
  return answer.Accepted;
}

QStringList TPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                               const QStringList& acceptedMimeTypes) {
  // Not Qt's static dialog, which is modal and whose loop a close cannot end.
  if (FForceClose || !FDialogGuard) return {};
  // The count is raised for as long as the guard's own loop runs, so FDialogs stays above zero
  // while the chooser is open.
  ++FDialogs;
  const QStringList chosen = FDialogGuard->ChooseFiles(mode, oldFiles, acceptedMimeTypes);
  --FDialogs;
  return chosen;
}

TPageDialogAnswer TPage::Dialog(TPageDialogKind kind, const QString& title, const QUrl& origin,
                                const QString& msg, const QString& defaultValue) {
  ++FDialogs;
  const auto answer = RunPageDialog(QWebEngineView::forPage(this), kind,
                                    title.arg(origin.toString()), msg, defaultValue);
  --FDialogs;
  return answer;
}
