/*
 * Stands in for the engine layer, the desktop helpers and the process functions. Each function
 * reads its answer from the one TFakeEngine that FakeEngine() returns, or records the call there.
 * The window forwards to its browser just as the form expects, so a test scripts answers on the
 * recorder, drives the form, and then reads what was asked. Some calls record Scripts.size() or
 * LoadedUrls.size() when they happen, which lets a test check their order against
 * ExecuteJavaScript or LoadURL. ExitProcess throws TFakeExit instead of ending, so a test catches
 * the point where the process would stop.
 */
#include "uFakeEngine.h"

#include "uCEFChromium.h"
#include "uCEFChromiumWindow.h"
#include "uCEFDesktop.h"
#include "uOs.h"

// A function-local static, built on first use and shared by every component of the test binary.
TFakeEngine& FakeEngine() {
  static TFakeEngine engine;
  return engine;
}

// Assigns a default-built recorder over the shared one, so every answer goes back to its default
// and every call list, counter and TerminationHandler is emptied. It returns that same object, so
// a test can script answers at once.
TFakeEngine& ResetFakeEngine() { return FakeEngine() = TFakeEngine(); }

// Empty here: `d` exists only so the unique_ptr member has a complete type to own.
struct TChromium::TImpl {};

TChromium::TChromium(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>()) {}
TChromium::~TChromium() = default;
bool TChromium::Initialized() const { return FakeEngine().Initialized; }
void TChromium::LoadURL(const QString& url) { FakeEngine().LoadedUrls << url; }
// The load count ties the grant to the page loads. A grant made after one LoadURL reads "grant
// <url> after 1 loads", so a test can tell whether access came before or after the page was
// loaded.
void TChromium::GrantMediaAccess(const QString& url) {
  FakeEngine().MediaAccess
      << QStringLiteral("grant %1 after %2 loads").arg(url).arg(FakeEngine().LoadedUrls.size());
}
void TChromium::WithdrawMediaAccess(const QString& url) {
  FakeEngine().MediaAccess
      << QStringLiteral("withdraw %1 after %2 loads").arg(url).arg(FakeEngine().LoadedUrls.size());
}
void TChromium::AllowClipboardWrite(bool allow) { FakeEngine().ClipboardWrite << allow; }
void TChromium::InhibitScreenSaver() { ++FakeEngine().InhibitScreenSaverCalls; }
QString TChromium::DocumentURL() const { return FakeEngine().DocumentUrl; }
void TChromium::ExecuteJavaScript(const QString& code, const QString&, int) {
  FakeEngine().Scripts << code;
}
bool TChromium::HasBrowser() const { return FakeEngine().HasBrowser; }
bool TChromium::ScreenCaptureAvailable() const { return FakeEngine().ScreenCaptureAvailable; }
bool TChromium::CreateBrowser(QWidget*) {
  ++FakeEngine().CreateBrowserCalls;
  return FakeEngine().CreateBrowserResult;
}
void TChromium::CloseBrowser(bool forceClose) { FakeEngine().CloseBrowserCalls << forceClose; }
void TChromium::DestroyBrowser() {}
int TChromium::PopupCount() const { return FakeEngine().PopupCount; }
// Records how many scripts had been queued when popups were closed, so a test can check that
// ClosePopups came before or after a given ExecuteJavaScript.
void TChromium::ClosePopups() { FakeEngine().ClosePopupsCalls << FakeEngine().Scripts.size(); }
bool OpenInDesktop(const QString& url) {
  FakeEngine().DesktopUrls << url;
  return true;
}
void TChromium::CloseDialogs() {
  // What the form had asked for by then: the dialogs go before the exit script is queued.
  FakeEngine().CloseDialogsCalls << FakeEngine().Scripts.size();
}

void TChromium::ExitFullScreen() { ++FakeEngine().ExitFullScreenCalls; }
void TChromium::CancelDownloads() { ++FakeEngine().CancelDownloadsCalls; }
void TChromium::ShowDesktopNotification(const QString& title, const QString& body,
                                        std::function<void(bool)> done) {
  FakeEngine().DesktopNotifications << title + u'\n' + body;
  // The callback runs synchronously, before this returns, with NotificationService as its
  // argument. When a test sets that to false, a caller such as ChromiumDownloadFinished takes its
  // ShowMessage fallback within the same call.
  done(FakeEngine().NotificationService);
}

// The window passes everything to its browser, as the real one does.
TChromiumWindow::TChromiumWindow(QWidget* parent)
    : QWidget(parent), FChromium(new TChromium(this)) {}
TChromiumWindow::~TChromiumWindow() = default;
bool TChromiumWindow::CreateBrowser() { return FChromium->CreateBrowser(this); }
bool TChromiumWindow::Initialized() const { return FChromium->Initialized(); }
bool TChromiumWindow::HasBrowser() const { return FChromium->HasBrowser(); }
void TChromiumWindow::LoadURL(const QString& url) { FChromium->LoadURL(url); }
void TChromiumWindow::CloseBrowser(bool forceClose) { FChromium->CloseBrowser(forceClose); }
// Counted directly on the recorder, since it does not pass through TChromium.
bool TChromiumWindow::DestroyChildWindow() {
  ++FakeEngine().DestroyChildWindowCalls;
  return FakeEngine().DestroyChildWindowResult;
}
void TChromiumWindow::NotifyMoveOrResizeStarted() {}
void TChromiumWindow::focusInEvent(QFocusEvent* event) { QWidget::focusInEvent(event); }

QString GetModuleFileName() { return QString(); }
// QStringList::value gives an empty QString for an index outside Params, so an argument the test
// did not script reads as empty.
QString ParamStr(int index) { return FakeEngine().Params.value(index); }
// The exit code is recorded before the throw. The caller's code after ExitProcess never runs under
// test, as with a real exit.
void ExitProcess(int exitCode) {
  FakeEngine().ExitCodes << exitCode;
  throw TFakeExit{exitCode};
}
void InstallTerminationSignals() {}
// Kept so that a test can call it to act out a termination signal; InstallTerminationSignals
// itself does nothing.
void SetTerminationHandler(std::function<void()> handler) {
  FakeEngine().TerminationHandler = std::move(handler);
}
