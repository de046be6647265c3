#pragma once
// The browser component: one page of the engine, what can be asked of it (load, run a script,
// close) and what it reports (created, closing, gone, process messages from its renderers).

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "uCEFContextMenuParams.h"
#include "uCEFDisplayMedia.h"
#include "uCEFNewWindow.h"
#include "uCEFPageRequests.h"
#include "uCEFProcessMessage.h"
#include "uCEFTypes.h"

class QWidget;

using TOnDisplayMediaRequested =
    std::function<void(QObject* Sender, const TCefDisplayMediaRequest& Request)>;
using TOnAddressEvent = std::function<void(QObject* Sender, const QString& Url)>;
using TOnNewWindowRequested =
    std::function<void(QObject* Sender, const TCefNewWindowRequest& Request)>;
using TOnNavigationRequested =
    std::function<void(QObject* Sender, const TCefNavigation& Navigation, bool& Cancel)>;
using TOnBeforeContextMenu =
    std::function<void(QObject* Sender, const TCefContextMenuParams& Params, TCefMenuModel& Model)>;
using TOnFullScreenModeChange =
    std::function<void(QObject* Sender, const TCefFullScreenRequest& Request)>;
using TOnPermissionRequested =
    std::function<void(QObject* Sender, const TCefPermissionRequest& Request)>;
using TOnDownloadRequested =
    std::function<void(QObject* Sender, const TCefDownloadRequest& Request)>;
using TOnMediaCaptureStarted =
    std::function<void(QObject* Sender, const TCefMediaCapture& Capture)>;
using TOnDownloadFinished = std::function<void(QObject* Sender, const TCefDownloadResult& Result)>;
using TOnProcessMessageReceived =
    std::function<void(QObject* Sender, const TCefFrameRef& Frame, TCefProcessId SourceProcess,
                       const TCefProcessMessageRef& Message, bool& Result)>;

class TChromium : public QObject {
 public:
  explicit TChromium(QObject* parent = nullptr);
  ~TChromium() override;

  // True from the report of the browser's creation until its close begins.
  bool Initialized() const;
  void LoadURL(const QString& url);
  // The address of the document that the main frame shows now; empty before the first.
  QString DocumentURL() const;
  // Queues a script for the main frame and returns at once; nothing while not initialised.
  void ExecuteJavaScript(const QString& code, const QString& scriptUrl, int startLine);

  // Camera and microphone granted ahead of any request to the origin of `url` (scheme, host,
  // port), or that grant taken back; nothing is opened by either.
  void GrantMediaAccess(const QString& url);
  void WithdrawMediaAccess(const QString& url);
  // Whether the page's script may write the clipboard, only just after the user's click or key
  // press in the page; reading it from script is always refused.
  void AllowClipboardWrite(bool allow);
  // Keeps the desktop's screen from blanking or the session from sleeping, until the page goes;
  // repeating it does nothing more. Without a session bus it does nothing.
  void InhibitScreenSaver();

  // The main frame is about to go to `Url` (also after a redirect), and the address that it now
  // shows. Both run at once, not posted, so that what a handler sets up is in place before the
  // document's scripts run.
  TOnAddressEvent OnBeforeBrowse, OnAddressChange;

  // Runs on the main thread (the engine's UI thread); Result is preset to false.
  TOnProcessMessageReceived OnProcessMessageReceived;
  // A page asks to share a screen or a window, from a frame allowed to. Without a handler, or
  // when every copy of the request is dropped unanswered, it is refused.
  TOnDisplayMediaRequested OnDisplayMediaRequested;
  // Whether a screen can be shared at all in this desktop session with this engine.
  bool ScreenCaptureAvailable() const;
  // A page of this browser or of one of its popups asks for a new window; answered at once,
  // refused without a handler.
  TOnNewWindowRequested OnNewWindowRequested;
  // The main page is about to follow the user's link, or a frame to go to a scheme the engine
  // does not show (such a navigation is cancelled whatever the handler says). Other navigations
  // are not reported.
  TOnNavigationRequested OnNavigationRequested;
  // The popup windows that pages of this browser opened and that are still open.
  int PopupCount() const;
  void ClosePopups();
  // A page's context menu: the handler fills the model, which starts empty; an empty model (or
  // no handler) shows no menu.
  TOnBeforeContextMenu OnBeforeContextMenu;
  // Ends the file chooser, the colour picker and the context menu as if cancelled; any the page
  // opens later is cancelled at once.
  void CloseDialogs();
  // The page enters or leaves fullscreen (a frame only where its page allowed it). Without a
  // handler, or unanswered, it is refused.
  TOnFullScreenModeChange OnFullScreenModeChange;
  // A frame asks to show notifications; denied unless granted. A grant holds only where the
  // desktop has a notification service.
  TOnPermissionRequested OnNotificationPermissionRequested;
  // The user clicked one of the page's notifications.
  std::function<void(QObject* Sender)> OnNotificationClick;
  // A download of the page: saved only to where the user says (SaveTo), otherwise cancelled.
  TOnDownloadRequested OnDownloadRequested;
  TOnDownloadFinished OnDownloadFinished;
  // A frame took camera, microphone or a screen into use, as far as the engine tells (see
  // TCefMediaCapture); not reported once the close has begun.
  TOnMediaCaptureStarted OnMediaCaptureStarted;
  // Takes the page out of fullscreen (it asks to leave, through OnFullScreenModeChange).
  void ExitFullScreen();
  // Cancels every download under way or waiting for an answer.
  void CancelDownloads();
  // A notification of the program's own on the desktop; done(false) where none can be shown.
  void ShowDesktopNotification(const QString& title, const QString& body,
                               std::function<void(bool shown)> done);

  // Used by the browser window. Each notification is posted, so it runs from the message loop.
  bool HasBrowser() const;
  bool CreateBrowser(QWidget* view);
  void CloseBrowser(bool forceClose);
  void DestroyBrowser();
  std::function<void()> OnAfterCreated, OnClose, OnBeforeClose;

  struct TImpl;

 private:
  std::unique_ptr<TImpl> d;
};
