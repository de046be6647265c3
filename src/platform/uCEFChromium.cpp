#include "uCEFChromium.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "uCEFApplication.h"
#include "uCEFPermissions.h"
#include "uScreenSaver.h"

namespace {

// How long a page may take to agree to close before the close goes on without it. Long enough
// for unload handlers and a queued script that sends a last message over loopback or the
// network (tens of milliseconds), short enough that a hung or dead renderer does not keep an
// invisible process around for long.
constexpr int CloseBoundMs = 2000;

// A renderer that dies is replaced at most this often, so that a page that always crashes
// cannot make the program spin.
constexpr qint64 ReloadIntervalMs = 5000;

class TPage : public QWebEnginePage {
 public:
  TPage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QString&)> console)
      : QWebEnginePage(profile, parent), FConsole(std::move(console)) {}

  bool FForceClose = false;
  int FDialogs = 0;  // page dialogs whose own loop is running

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    // The page's own console output is not ours to print.
    FConsole(message);
  }
  void javaScriptAlert(const QUrl& origin, const QString& msg) override {
    if (FForceClose) return;
    ++FDialogs;
    QWebEnginePage::javaScriptAlert(origin, msg);
    --FDialogs;
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
    // A forced close answers the page's "leave this page?" for it.
    if (FForceClose) return true;
    ++FDialogs;
    const bool result = QWebEnginePage::javaScriptConfirm(origin, msg);
    --FDialogs;
    return result;
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue,
                        QString* result) override {
    if (FForceClose) return false;
    ++FDialogs;
    const bool accepted = QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    --FDialogs;
    return accepted;
  }

 private:
  std::function<void(const QString&)> FConsole;
};

}  // namespace

struct TChromium::TImpl {
  TChromium* q;
  QPointer<TPage> Page;
  TScreenSaverInhibitor* Inhibitor = nullptr;  // child of q; held from the first media grant
  bool Initialized = false;
  bool Closing = false;
  bool CloseAnnounced = false;
  QTimer CloseBound;
  qint64 LastReload = 0;
  bool ReloadPending = false;

  void Post(const std::function<void()>& event) {
    QMetaObject::invokeMethod(
        q,
        [event] {
          if (event) event();
        },
        Qt::QueuedConnection);
  }

  void Console(const QString& text) {
    const auto message = DecodeProcessMessage(text, GlobalCEFApp ? GlobalCEFApp->MessageTag() : "");
    if (!message || !q->OnProcessMessageReceived) return;
    bool result = false;
    q->OnProcessMessageReceived(q, PID_RENDERER, *message, result);
  }

  void AnnounceClose() {
    if (CloseAnnounced) return;
    // A page dialog runs its own loop, with the view as its parent: end it first, and go on
    // only once that loop has returned, or the view would be deleted under it.
    if (Page && Page->FDialogs > 0) {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
      QTimer::singleShot(10, q, [this] { AnnounceClose(); });
      return;
    }
    CloseAnnounced = true;
    CloseBound.stop();
    Post([this] {
      if (q->OnClose) q->OnClose();
    });
  }

  void BrowserClosing() {
    Closing = true;
    Initialized = false;
    AnnounceClose();
  }

  void RendererGone(QWebEnginePage::RenderProcessTerminationStatus status) {
    if (Closing) return AnnounceClose();
    if (status == QWebEnginePage::NormalTerminationStatus || ReloadPending) return;
    // Without this the window would stay blank, with no way for the user to reload.
    const qint64 wait =
        std::max<qint64>(0, LastReload + ReloadIntervalMs - QDateTime::currentMSecsSinceEpoch());
    ReloadPending = true;
    QTimer::singleShot(wait, q, [this] {
      ReloadPending = false;
      if (!Page || Closing) return;
      LastReload = QDateTime::currentMSecsSinceEpoch();
      Page->triggerAction(QWebEnginePage::Reload);
    });
  }

  void Connect(TPage* page) {
    // A call may run from the first grant on: the screen must not blank under it.
    ConnectPermissions(page, [this] { Inhibitor->Inhibit(); });
    QObject::connect(page, &QWebEnginePage::certificateError, page,
                     [](const QWebEngineCertificateError& error) {
                       auto answer = error;
                       if (GlobalCEFApp && GlobalCEFApp->IgnoreCertificateErrors())
                         answer.acceptCertificate();
                       else
                         answer.rejectCertificate();
                     });
    // The page agreed to close, or closed itself: the browser is closing.
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, q, [this] { BrowserClosing(); });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, q,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                       RendererGone(status);
                     });
  }
};

TChromium::TChromium(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>()) {
  d->q = this;
  d->Inhibitor = new TScreenSaverInhibitor(this);
  d->CloseBound.setSingleShot(true);
  d->CloseBound.setInterval(CloseBoundMs);
  QObject::connect(&d->CloseBound, &QTimer::timeout, this, [this] { d->AnnounceClose(); });
}

TChromium::~TChromium() { delete d->Page; }

bool TChromium::Initialized() const { return d->Initialized; }
bool TChromium::HasBrowser() const { return d->Page != nullptr; }

void TChromium::LoadURL(const QString& url) {
  if (!d->Initialized) return;
  const QUrl address(url);
  // Loading an address never runs script in the page shown: that is ExecuteJavaScript's job.
  if (address.scheme().compare(QStringLiteral("javascript"), Qt::CaseInsensitive) == 0) return;
  d->Page->load(address);
}

void TChromium::ExecuteJavaScript(const QString& code, const QString&, int) {
  if (d->Initialized) d->Page->runJavaScript(code, QWebEngineScript::MainWorld);
}

bool TChromium::CreateBrowser(QWidget* view) {
  auto* webView = qobject_cast<QWebEngineView*>(view);
  if (!webView || d->Page || !GlobalCEFApp || !GlobalCEFApp->Profile()) return false;
  auto* page =
      new TPage(GlobalCEFApp->Profile(), this, [this](const QString& text) { d->Console(text); });
  d->Page = page;
  // The page's own scripts, not the profile's: the engine gives a profile's scripts to a
  // renderer only once, so a page reloaded after its renderer died would run without them.
  if (!GlobalCEFApp->ContextScript().isEmpty()) {
    QWebEngineScript script;
    script.setName(QStringLiteral("lunvar-context-created"));
    script.setSourceCode(GlobalCEFApp->ContextScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
  }
  d->Connect(page);
  webView->setPage(page);  // a new page is already blank
  d->Post([this] {
    if (!d->Page || d->Closing) return;
    d->Initialized = true;
    if (OnAfterCreated) OnAfterCreated();
  });
  return true;
}

void TChromium::CloseBrowser(bool forceClose) {
  // Also acts before the creation report: a close must never wait on a browser nobody closes.
  if (!d->Page || d->Closing) return;
  d->Closing = true;
  d->Initialized = false;
  d->Page->FForceClose = forceClose;
  // The page's close action runs after any script queued before it; windowCloseRequested
  // then reports that the page is done.
  d->Page->triggerAction(QWebEnginePage::RequestClose);
  d->CloseBound.start();
}

void TChromium::DestroyBrowser() {
  if (!d->Page) return;
  d->Closing = true;
  d->Initialized = false;
  d->CloseBound.stop();
  d->Inhibitor->Release();
  QObject::connect(d->Page, &QObject::destroyed, this, [this] {
    d->Post([this] {
      if (OnBeforeClose) OnBeforeClose();
    });
  });
  d->Page->deleteLater();
}
