// TForm1: what the page asks of the browser besides the call (fullscreen, notifications,
// downloads). One rule throughout: the program's own page is the main frame showing argument
// 1's origin.

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "uAddressKey.h"
#include "uCEFChromium.h"
#include "uCEFChromiumWindow.h"
#include "uSaveFile.h"
#include "uSimpleBrowser.h"

namespace {

// Save dialogs open at once; a page that starts more downloads meanwhile gets them cancelled.
constexpr int MaxSaveFileForms = 3;
constexpr int MessageMs = 8000;

}  // namespace

void TForm1::ConnectPageEvents() {
  TChromium* browser = ChromiumWindow1->ChromiumBrowser();
  browser->OnFullScreenModeChange = [this](QObject* s, const TCefFullScreenRequest& r) {
    ChromiumFullScreenModeChange(s, r);
  };
  browser->OnNotificationPermissionRequested = [this](QObject* s, const TCefPermissionRequest& r) {
    ChromiumNotificationPermissionRequested(s, r);
  };
  browser->OnNotificationClick = [this](QObject* s) { ChromiumNotificationClick(s); };
  browser->OnDownloadRequested = [this](QObject* s, const TCefDownloadRequest& r) {
    ChromiumDownloadRequested(s, r);
  };
  browser->OnDownloadFinished = [this](QObject* s, const TCefDownloadResult& r) {
    ChromiumDownloadFinished(s, r);
  };
  browser->OnMediaCaptureStarted = [this](QObject* s, const TCefMediaCapture& c) {
    ChromiumMediaCaptureStarted(s, c);
  };
}

void TForm1::ChromiumFullScreenModeChange(QObject*, const TCefFullScreenRequest& Request) {
  if (FClosing) return Request.Reject();
  Request.Accept();
  const bool wasFullScreen = FPageFullScreen;
  FPageFullScreen = Request.ToggleOn();
  if (FPageFullScreen) {
    if (!isFullScreen()) FStateBeforeFullScreen = windowState();
    showFullScreen();
  } else if (wasFullScreen && isFullScreen()) {
    setWindowState(FStateBeforeFullScreen & ~Qt::WindowFullScreen);
  }
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window manager took the window out of the page's fullscreen: so does the page.
  if (event->type() == QEvent::WindowStateChange && FPageFullScreen && !isFullScreen()) {
    FPageFullScreen = false;
    ChromiumWindow1->ChromiumBrowser()->ExitFullScreen();
  }
}

void TForm1::ChromiumNotificationPermissionRequested(QObject*,
                                                     const TCefPermissionRequest& Request) {
  // Only the program's own page; every other origin and every frame of another site as today.
  if (!FClosing && ShowsAddressOrigin() && SameOrigin(Request.Origin(), AddressEdt->text()))
    Request.Grant();
  else
    Request.Deny();
}

void TForm1::ChromiumNotificationClick(QObject*) {
  if (FClosing) return;
  // Back to the call, in whatever state it was (fullscreen too).
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TForm1::ChromiumDownloadRequested(QObject*, const TCefDownloadRequest& Request) {
  FSaveFileForms.removeAll(nullptr);
  if (FClosing || FSaveFileForms.size() >= MaxSaveFileForms) return Request.Cancel();
  auto* form = new TSaveFileForm(this, Request, DownloadFolder());
  FSaveFileForms << form;
  form->show();
}

void TForm1::ChromiumDownloadFinished(QObject*, const TCefDownloadResult& Result) {
  if (FClosing) return;
  const QFileInfo file(Result.Path);
  // The form has no meta-object of its own: its texts are looked up under its name.
  const QString title = Result.Saved ? QCoreApplication::translate("TForm1", "Download finished")
                                     : QCoreApplication::translate("TForm1", "Download failed");
  QString body =
      Result.Saved
          ? QCoreApplication::translate("TForm1", "%1 was saved in %2.")
                .arg(file.fileName(), file.absolutePath())
          : QCoreApplication::translate("TForm1", "%1 could not be saved.").arg(file.fileName());
  if (!Result.Saved && !Result.Error.isEmpty()) body += u' ' + Result.Error;
  const QPointer<TForm1> alive(this);
  ChromiumWindow1->ChromiumBrowser()->ShowDesktopNotification(
      title, body, [alive, title, body](bool shown) {
        if (!shown && alive) alive->ShowMessage(title + QStringLiteral(": ") + body);
      });
}

void TForm1::ChromiumMediaCaptureStarted(QObject*, const TCefMediaCapture& Capture) {
  if (FClosing) return;
  // What the engine granted is in use, whoever asked. What a page only says counts from the
  // program's own page alone, so that no other site keeps the screen awake by saying it.
  if (Capture.ByPage && !(ShowsAddressOrigin() && SameOrigin(Capture.Origin, AddressEdt->text())))
    return;
  // A call may run from now on: the screen must not blank under it.
  ChromiumWindow1->ChromiumBrowser()->InhibitScreenSaver();
}

QList<TSaveFileForm*> TForm1::SaveFileForms() const {
  QList<TSaveFileForm*> forms;
  for (const auto& form : FSaveFileForms)
    if (form) forms << form;
  return forms;
}

void TForm1::EndDownloads() {
  for (TSaveFileForm* form : SaveFileForms()) {
    // Answered as cancelled, at once; the dialog goes with the form.
    form->reject();
    delete form;
  }
  FSaveFileForms.clear();
  ChromiumWindow1->ChromiumBrowser()->CancelDownloads();
}

void TForm1::ShowMessage(const QString& text) {
  if (!FMessageLbl) {
    FMessageLbl = new QLabel(this);
    FMessageLbl->setObjectName(QStringLiteral("MessageLbl"));
    FMessageLbl->setTextFormat(Qt::PlainText);  // names come from the page
    FMessageLbl->setWordWrap(true);
    FMessageLbl->setMargin(8);
    FMessageLbl->setAutoFillBackground(true);
    FMessageLbl->setFrameShape(QFrame::StyledPanel);
    FMessageTimer = new QTimer(this);
    FMessageTimer->setSingleShot(true);
    FMessageTimer->setInterval(MessageMs);
    connect(FMessageTimer, &QTimer::timeout, FMessageLbl, &QWidget::hide);
  }
  FMessageLbl->setText(text);
  FMessageLbl->setFixedWidth(std::max(100, width() - 16));
  FMessageLbl->adjustSize();
  FMessageLbl->move(8, height() - FMessageLbl->height() - 8);
  FMessageLbl->raise();
  FMessageLbl->show();
  FMessageTimer->start();
}
