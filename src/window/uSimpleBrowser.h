#pragma once
// The program's only window: it hosts the browser, opens argument 1 in it, ends the program in
// order when closed, and at once when the page names the address key.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "uCEFContextMenuParams.h"
#include "uCEFDisplayMedia.h"
#include "uCEFNewWindow.h"
#include "uCEFPageRequests.h"
#include "uCEFProcessMessage.h"
#include "uCEFTypes.h"
#include "uCEFv8.h"
#include "uShareScreen.h"
#include "uWrongKeyThrottle.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TChromiumWindow;
class TSaveFileForm;
namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
 public:
  explicit TForm1(QWidget* parent = nullptr,
                  std::function<qint64()> clockMs = TWrongKeyThrottle::SteadyClockMs);
  ~TForm1() override;

  // Components, owned by the form.
  TChromiumWindow* ChromiumWindow1;
  QFrame* AddressPnl;
  QLineEdit* AddressEdt;
  QPushButton* GoBtn;
  QTimer* Timer1;

  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormCloseQuery(QObject* Sender, bool& CanClose);
  void Timer1Timer();
  void GoBtnClick();
  void ChromiumWindow1AfterCreated(QObject* Sender);
  void ChromiumWindow1Close(QObject* Sender);
  void ChromiumWindow1BeforeClose(QObject* Sender);
  void ChromiumProcessMessageReceived(QObject* Sender, const TCefFrameRef& Frame,
                                      TCefProcessId SourceProcess,
                                      const TCefProcessMessageRef& Message, bool& Result);
  void ChromiumDisplayMediaRequested(QObject* Sender, const TCefDisplayMediaRequest& Request);
  void ChromiumBeforeBrowse(QObject* Sender, const QString& Url);
  void ChromiumAddressChange(QObject* Sender, const QString& Url);
  // uSimpleBrowserLinks.cpp: popups, links to elsewhere, addresses for the desktop.
  void ChromiumNewWindowRequested(QObject* Sender, const TCefNewWindowRequest& Request);
  void ChromiumNavigationRequested(QObject* Sender, const TCefNavigation& Navigation, bool& Cancel);
  void ChromiumBeforeContextMenu(QObject* Sender, const TCefContextMenuParams& Params,
                                 TCefMenuModel& Model);
  // What the page asks of the browser besides the call (uSimpleBrowserPage.cpp).
  void ChromiumFullScreenModeChange(QObject* Sender, const TCefFullScreenRequest& Request);
  void ChromiumNotificationPermissionRequested(QObject* Sender,
                                               const TCefPermissionRequest& Request);
  void ChromiumNotificationClick(QObject* Sender);
  void ChromiumDownloadRequested(QObject* Sender, const TCefDownloadRequest& Request);
  void ChromiumDownloadFinished(QObject* Sender, const TCefDownloadResult& Result);
  void ChromiumMediaCaptureStarted(QObject* Sender, const TCefMediaCapture& Capture);

  QString GetAddressKey() const;
  void QuitRtc();
  // Whether the main frame shows a page of argument 1's origin: only such a page hears the key.
  bool ShowsAddressOrigin() const;

  bool CanClose() const { return FCanClose; }
  bool Closing() const { return FClosing; }
  TShareScreenForm* ShareScreenForm() const { return FShareScreenForm; }
  QList<TSaveFileForm*> SaveFileForms() const;
  // A short message at the foot of the window, gone after a few seconds.
  void ShowMessage(const QString& text);
  QLabel* MessageLbl() const { return FMessageLbl; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool FCanClose = false;
  bool FClosing = false;
  TCloseRequestThrottle FWrongKeys;
  std::function<qint64()> FClockMs;
  quint64 FShareGestureUsed = 0;  // the user's press that the last share dialog answered
  QPointer<TShareScreenForm> FShareScreenForm;  // owned by the form while open
  bool FShareUnsure = false;  // its request may be a frame's of another site (see the handler)
  Ui::TForm1* FUi;

  // What the page asks of the browser besides the call (uSimpleBrowserPage.cpp).
  QList<QPointer<TSaveFileForm>> FSaveFileForms;  // owned by the form while open
  Qt::WindowStates FStateBeforeFullScreen;
  bool FPageFullScreen = false;  // the window is fullscreen for the page
  QLabel* FMessageLbl = nullptr;
  QTimer* FMessageTimer = nullptr;
  void ConnectPageEvents();
  // Ends every dialog of the page's downloads and the downloads themselves: nothing is saved
  // once a close has begun.
  void EndDownloads();
};

// Binds closeSelf into every script context of every page.
void GlobalCEFApp_OnContextCreated(ICefv8Context& context);
