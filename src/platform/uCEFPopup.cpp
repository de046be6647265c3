#include "uCEFPopup.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "uCEFApplication.h"
#include "uCEFCertificates.h"
#include "uCEFDesktopUrl.h"
#include "uCEFPageDialog.h"
#include "uCEFPermissions.h"
#include "uCEFResourceGuard.h"

// A popup's page: its dialogs are the layer's own (not modal, ended by a close), and it may go
// nowhere the engine would hand to the desktop. Its console is not read: no request of a popup
// reaches the form.
class TPopupPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  int FDialogs = 0;
  bool FClosing = false;
  std::function<void()> OnDialogsDone;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                const QString&) override {}
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return !IsProgramResource(url) && EngineShowsScheme(url);
  }
  void javaScriptAlert(const QUrl& origin, const QString& msg) override {
    Dialog(TPageDialogKind::Alert, QStringLiteral("Javascript Alert - %1"), origin, msg);
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
    return Dialog(TPageDialogKind::Confirm, QStringLiteral("Javascript Confirm - %1"), origin, msg)
        .Accepted;
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override {
    const auto answer = Dialog(TPageDialogKind::Prompt, QStringLiteral("Javascript Prompt - %1"),
                               origin, msg, defaultValue);
    if (answer.Accepted && result) *result = answer.Text;
    return answer.Accepted;
  }

 private:
  TPageDialogAnswer Dialog(TPageDialogKind kind, const QString& title, const QUrl& origin,
                           const QString& msg, const QString& defaultValue = QString()) {
    if (FClosing) return {kind == TPageDialogKind::Confirm, QString()};
    ++FDialogs;
    const auto answer = RunPageDialog(QWebEngineView::forPage(this), kind,
                                      title.arg(origin.toString()), msg, defaultValue);
    if (--FDialogs == 0 && OnDialogsDone) OnDialogsDone();
    return answer;
  }
};

class TPopupWindow : public QWidget {
 public:
  TPopupWindow(QWidget* owner, TPopupWindows* windows) : QWidget(owner, Qt::Window) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FPage = new TPopupPage(GlobalCEFApp->Profile(), this);
    FView = new QWebEngineView(this);
    FView->setPage(FPage);
    layout->addWidget(FView);
    DenyPermissions(FPage);
    FPage->settings()->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    connect(FPage, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    // The same certificates as the main page's.
    AnswerCertificateErrors(FPage);
    // The page's window.close() closes its popup.
    connect(FPage, &QWebEnginePage::windowCloseRequested, this, [this] { close(); });
    connect(FPage, &QWebEnginePage::newWindowRequested, windows,
            [this, windows](QWebEngineNewWindowRequest& request) {
              // Popups of popups are owned by the browser's window too.
              windows->Requested(parentWidget(), request, true);
            });
    FPage->OnDialogsDone = [this] {
      if (FPage->FClosing) deleteLater();
    };
  }
  ~TPopupWindow() override {
    // The view goes before the page it shows.
    delete FView;
    delete FPage;
  }

  QWebEnginePage* Page() const { return FPage; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    if (FPage->FClosing) return;
    FPage->FClosing = true;
    hide();
    // A page dialog runs a loop of its own over the view: the window goes once it has returned.
    if (FPage->FDialogs > 0)
      EndPageDialogs();
    else
      deleteLater();
  }

 private:
  TPopupPage* FPage;
  QWebEngineView* FView;
};

TPopupWindows::TPopupWindows(QObject* parent, std::function<void(const TCefNewWindowRequest&)> ask)
    : QObject(parent), FAsk(std::move(ask)) {}

TPopupWindows::~TPopupWindows() = default;

void TPopupWindows::Requested(QWidget* owner, QWebEngineNewWindowRequest& request, bool fromPopup,
                              const QString& activatedOrigin) {
  // A user's shift-click asks for a new window too; that is a tab in the user's browser.
  const bool popup = request.destination() == QWebEngineNewWindowRequest::InNewDialog;
  // The engine's request lives only as long as its signal: an answer after this returns must
  // not reach it.
  auto live = std::make_shared<bool>(true);
  const QPointer<QWidget> alive(owner);
  const TCefNewWindowRequest asked(request.requestedUrl().toString(QUrl::FullyEncoded),
                                   popup ? TCefWindowKind::Popup : TCefWindowKind::Tab,
                                   request.isUserInitiated(), fromPopup, activatedOrigin,
                                   [this, live, alive, &request] {
                                     if (*live && alive) Open(alive, request);
                                   });
  if (FAsk) FAsk(asked);
  *live = false;
  asked.Refuse();
}

int TPopupWindows::Count() const {
  int open = 0;
  for (const auto& window : FWindows)
    if (window && !static_cast<TPopupPage*>(window->Page())->FClosing) ++open;
  return open;
}

void TPopupWindows::CloseAll() {
  const auto windows = FWindows;
  FWindows.clear();
  for (const auto& window : windows)
    if (window) window->close();
}

void TPopupWindows::Open(QWidget* owner, QWebEngineNewWindowRequest& request) {
  if (!GlobalCEFApp || !GlobalCEFApp->Profile()) return;
  FWindows.removeAll(nullptr);
  auto* window = new TPopupWindow(owner->window(), this);
  FWindows << window;
  const QRect geometry = request.requestedGeometry();
  window->resize(geometry.width() > 0 && geometry.height() > 0 ? geometry.size() : QSize(800, 600));
  request.openIn(window->Page());
  window->show();
}
