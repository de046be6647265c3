#include "uCEFChromium.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "uCEFApplication.h"
#include "uCEFCertificates.h"
#include "uCEFChromiumPage.h"
#include "uCEFClipboard.h"
#include "uCEFContextMenu.h"
#include "uCEFContextScripts.h"
#include "uCEFDesktopSession.h"
#include "uCEFDesktopUrl.h"
#include "uCEFDownload.h"
#include "uCEFFileDialog.h"
#include "uCEFFullScreen.h"
#include "uCEFLinkClicks.h"
#include "uCEFNotifications.h"
#include "uCEFPageDialog.h"
#include "uCEFPermissions.h"
#include "uCEFPopup.h"
#include "uCEFUserInput.h"
#include "uCEFZoom.h"
#include "uOs.h"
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

}  // namespace

struct TChromium::TImpl {
  TChromium* q;
  QPointer<TPage> Page;
  TScreenSaverInhibitor* Inhibitor = nullptr;  // child of q; held until the page goes
  QPointer<TUserInputWatch> Input;             // child of the view
  TPopupWindows* Popups = nullptr;             // child of q
  TLinkClicks Links;
  TCefDisplayMediaCalls ShareCalls;
  TCefNotifications* Notifications = nullptr;  // child of q
  TCefDownloads* Downloads = nullptr;          // child of q
  bool Initialized = false;
  bool Closing = false;
  bool CloseAnnounced = false;
  int PendingScripts = 0;    // queued by ExecuteJavaScript and not yet done
  bool CloseQueued = false;  // the page's close waits for those scripts
  QTimer CloseBound;
  qint64 LastReload = 0;
  bool ReloadPending = false;

  void Post(const std::function<void()>& event) {
    QMetaObject::invokeMethod(
        q,
        [event] {
          // Once the program is ending, nothing more reaches the form.
          if (event && !ExitUnderWay()) event();
        },
        Qt::QueuedConnection);
  }

  void Console(const QString& text) {
    const auto message = DecodeProcessMessage(text, GlobalCEFApp ? GlobalCEFApp->MessageTag() : "");
    if (message && message->Message.Name() == TLinkClicks::CaptureName)
      return MediaCaptured({message->Frame.GetOrigin(), true});
    if (message && message->Message.Name() == TLinkClicks::ShareCallName)
      return ShareCalls.Called(message->Frame, QDateTime::currentMSecsSinceEpoch());
    if (message && Links.Receive(message->Message, QDateTime::currentMSecsSinceEpoch())) return;
    if (!message || !q->OnProcessMessageReceived) return;
    bool result = false;
    q->OnProcessMessageReceived(q, message->Frame, PID_RENDERER, message->Message, result);
  }

  void MediaCaptured(const TCefMediaCapture& capture) {
    Post([this, capture] {
      if (!Closing && q->OnMediaCaptureStarted) q->OnMediaCaptureStarted(q, capture);
    });
  }

  void AnnounceClose() {
    if (CloseAnnounced) return;
    // A page dialog runs its own loop, with the view as its parent: end it first, and go on
    // only once that loop has returned, or the view would be deleted under it.
    if (Page && Page->FDialogs > 0) {
      EndPageDialogs();
      if (Page->FDialogGuard) Page->FDialogGuard->EndAll();
      QTimer::singleShot(10, q, [this] { AnnounceClose(); });
      return;
    }
    CloseAnnounced = true;
    CloseBound.stop();
    Post([this] {
      if (q->OnClose) q->OnClose();
    });
  }

  void RequestClose() {
    if (Page) Page->triggerAction(QWebEnginePage::RequestClose);
  }

  void ScriptDone() {
    if (--PendingScripts > 0 || !CloseQueued) return;
    CloseQueued = false;
    RequestClose();
  }

  // Unknown schemes reach this only after a user's gesture (the engine's policy), and never the
  // engine's own hand-off to the desktop; the form may hand them over itself.
  bool Navigate(const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame) {
    const bool external = !EngineShowsScheme(url);
    const bool link = type == QWebEnginePage::NavigationTypeLinkClicked;
    if (!external && !(link && mainFrame)) return true;
    TCefNavigation navigation;
    navigation.Url = url.toString(QUrl::FullyEncoded);
    navigation.MainFrame = mainFrame;
    navigation.UserLink = link && mainFrame && Links.Take(url, QDateTime::currentMSecsSinceEpoch());
    navigation.External = external;
    bool cancel = external;
    if (!Closing && q->OnNavigationRequested) q->OnNavigationRequested(q, navigation, cancel);
    return !cancel && !external;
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
    TPermissionHandlers handlers;
    handlers.OnMediaGrant = [this](const QString& origin) { MediaCaptured({origin, false}); };
    handlers.OnDisplayMedia = [this](TCefDisplayMediaRequest request) {
      // Whether the user pressed something in the page just before, as the request arrives.
      if (Input) request.SetGesture(Input->LastGesture());
      // And which frames said just before that they ask: the engine may not name the frame yet.
      request.SetCallers(ShareCalls.Take(QDateTime::currentMSecsSinceEpoch()));
      // Answered on the main thread, from the message loop; refused once closing.
      Post([this, request] {
        if (!Closing && q->OnDisplayMediaRequested) q->OnDisplayMediaRequested(q, request);
      });
    };
    handlers.OnNotifications = [this](const QString& origin, std::function<void(bool)> answer) {
      const auto request = Notifications->PermissionRequest(origin, std::move(answer));
      Post([this, request] {
        if (!Closing && q->OnNotificationPermissionRequested)
          q->OnNotificationPermissionRequested(q, request);
      });
    };
    ConnectPermissions(page, std::move(handlers));
    // The engine asks for a scheme it does not show only after a user's gesture; every such ask
    // is refused below, so the engine itself never hands one to the desktop.
    page->settings()->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    page->OnNavigate = [this](const QUrl& url, QWebEnginePage::NavigationType type, bool main) {
      return Navigate(url, type, main);
    };
    QObject::connect(page, &QWebEnginePage::newWindowRequested, q,
                     [this, page](QWebEngineNewWindowRequest& request) {
                       Popups->Requested(QWebEngineView::forPage(page), request, false,
                                         Links.ActivatedOrigin());
                     });
    AnswerCertificateErrors(page);
    // The page agreed to a close of ours. A close the page asks for itself (window.close(), a
    // frame's top.close()) is not the program's end: that takes the user, the OS or the key.
    QObject::connect(page, &QWebEnginePage::windowCloseRequested, q, [this] {
      if (Closing) AnnounceClose();
    });
    page->FBeforeBrowse = [this](const QUrl& url) {
      if (q->OnBeforeBrowse) q->OnBeforeBrowse(q, url.toString());
    };
    QObject::connect(page, &QWebEnginePage::urlChanged, q, [this](const QUrl& url) {
      if (q->OnAddressChange && !ExitUnderWay()) q->OnAddressChange(q, url.toString());
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, q,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                       RendererGone(status);
                     });
  }

  void ConnectPageFeatures(TPage* page, QWidget* view) {
    ConnectFullScreen(page, view, [this](const TCefFullScreenRequest& r) {
      Post([this, r] {
        if (!Closing && q->OnFullScreenModeChange) q->OnFullScreenModeChange(q, r);
      });
    });
    Notifications->Attach(page->profile());
    Notifications->OnClick = [this] {
      Post([this] {
        if (!Closing && q->OnNotificationClick) q->OnNotificationClick(q);
      });
    };
    Downloads->Attach(page->profile(), page);
    Downloads->OnRequested = [this](const TCefDownloadRequest& r) {
      Post([this, r] {
        if (!Closing && q->OnDownloadRequested) q->OnDownloadRequested(q, r);
      });
    };
    Downloads->OnFinished = [this](const TCefDownloadResult& r) {
      Post([this, r] {
        if (q->OnDownloadFinished) q->OnDownloadFinished(q, r);
      });
    };
  }
};

TChromium::TChromium(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>()) {
  d->q = this;
  d->Inhibitor = new TScreenSaverInhibitor(this);
  d->Popups = new TPopupWindows(this, [this](const TCefNewWindowRequest& request) {
    if (!d->Closing && OnNewWindowRequested) OnNewWindowRequested(this, request);
  });
  d->Notifications = new TCefNotifications(this);
  d->Downloads = new TCefDownloads(this);
  d->CloseBound.setSingleShot(true);
  d->CloseBound.setInterval(CloseBoundMs);
  QObject::connect(&d->CloseBound, &QTimer::timeout, this, [this] { d->AnnounceClose(); });
}

TChromium::~TChromium() {
  d->CloseQueued = false;
  delete d->Page;
}

bool TChromium::Initialized() const { return d->Initialized; }
bool TChromium::HasBrowser() const { return d->Page != nullptr; }
bool TChromium::ScreenCaptureAvailable() const { return ::ScreenCaptureAvailable(); }

void TChromium::LoadURL(const QString& url) {
  if (!d->Initialized) return;
  const QUrl address(url);
  // Loading an address never runs script in the page shown: that is ExecuteJavaScript's job.
  if (address.scheme().compare(QStringLiteral("javascript"), Qt::CaseInsensitive) == 0) return;
  d->Page->load(address);
}

void TChromium::GrantMediaAccess(const QString& url) { GrantMediaAhead(d->Page, QUrl(url)); }
void TChromium::WithdrawMediaAccess(const QString& url) { WithdrawMediaAhead(d->Page, QUrl(url)); }
void TChromium::AllowClipboardWrite(bool allow) { ::AllowClipboardWrite(d->Page, allow); }
void TChromium::InhibitScreenSaver() {
  if (d->Page && !d->Closing) d->Inhibitor->Inhibit();
}
int TChromium::PopupCount() const { return d->Popups->Count(); }
void TChromium::ClosePopups() { d->Popups->CloseAll(); }

QString TChromium::DocumentURL() const { return d->Page ? d->Page->url().toString() : QString(); }

void TChromium::ExecuteJavaScript(const QString& code, const QString&, int) {
  if (!d->Initialized) return;
  ++d->PendingScripts;
  d->Page->runJavaScript(code, QWebEngineScript::MainWorld,
                         [this](const QVariant&) { d->ScriptDone(); });
}

bool TChromium::CreateBrowser(QWidget* view) {
  auto* webView = qobject_cast<QWebEngineView*>(view);
  if (!webView || d->Page || !GlobalCEFApp || !GlobalCEFApp->Profile()) return false;
  auto* page =
      new TPage(GlobalCEFApp->Profile(), this, [this](const QString& text) { d->Console(text); });
  d->Page = page;
  InsertContextScripts(page);
  d->Input = new TUserInputWatch(webView);
  d->Connect(page);
  page->FDialogGuard = new TCefDialogGuard(webView);
  ConnectContextMenu(webView, page->FDialogGuard,
                     [this](const TCefContextMenuParams& params, TCefMenuModel& model) {
                       if (!d->Closing && !ExitUnderWay() && OnBeforeContextMenu)
                         OnBeforeContextMenu(this, params, model);
                     });
  new TCefZoom(webView, page);
  d->ConnectPageFeatures(page, webView);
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
  d->Popups->CloseAll();
  // A page dialog goes at once; its answer lets the renderer run the script queued before this
  // close, and then the close itself.
  EndPageDialogs();
  // The page's close action runs once the scripts queued before it are done (the engine does not
  // keep the two in order: after a page closed itself, the close could overtake a script);
  // windowCloseRequested then reports that the page is done.
  if (d->PendingScripts > 0)
    d->CloseQueued = true;
  else
    d->RequestClose();
  d->CloseBound.start();
}

void TChromium::CloseDialogs() {
  if (d->Page && d->Page->FDialogGuard) d->Page->FDialogGuard->EndAll();
}

void TChromium::ExitFullScreen() {
  if (d->Page) d->Page->triggerAction(QWebEnginePage::ExitFullScreen);
}

void TChromium::CancelDownloads() { d->Downloads->CancelAll(); }

void TChromium::ShowDesktopNotification(const QString& title, const QString& body,
                                        std::function<void(bool)> done) {
  d->Notifications->ShowOwn(title, body, std::move(done));
}

void TChromium::DestroyBrowser() {
  if (!d->Page) return;
  d->Closing = true;
  d->Initialized = false;
  d->CloseQueued = false;
  d->CloseBound.stop();
  d->Inhibitor->Release();
  QObject::connect(d->Page, &QObject::destroyed, this, [this] {
    d->Post([this] {
      if (OnBeforeClose) OnBeforeClose();
    });
  });
  d->Page->deleteLater();
}
