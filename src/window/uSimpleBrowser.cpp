#include "uSimpleBrowser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

#include "uAddressKey.h"
#include "uCEFChromium.h"
#include "uCEFChromiumWindow.h"
#include "uEditingMenu.h"
#include "uMyV8Handler.h"
#include "uOs.h"
#include "uScreenCaptureNotice.h"
#include "uShareScreen.h"
#include "ui_uSimpleBrowser.h"

// Every handler here runs on the main thread: in this engine the browser's UI thread is the
// main thread, so the address text is read without a lock, even from a renderer's request.

TForm1::TForm1(QWidget* parent, std::function<qint64()> clockMs)
    : QWidget(parent), FWrongKeys(clockMs), FClockMs(std::move(clockMs)), FUi(new Ui::TForm1) {
  FUi->setupUi(this);
  ChromiumWindow1 = FUi->ChromiumWindow1;
  AddressPnl = FUi->AddressPnl;
  AddressEdt = FUi->AddressEdt;
  GoBtn = FUi->GoBtn;
  Timer1 = new QTimer(this);
  Timer1->setInterval(300);

  // Border icons: system menu and minimise only; the border stays sizeable.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QStringLiteral(":/res/MAINICON.png")));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  connect(GoBtn, &QPushButton::clicked, this, &TForm1::GoBtnClick);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  ChromiumWindow1->OnAfterCreated = [this](QObject* s) { ChromiumWindow1AfterCreated(s); };
  ChromiumWindow1->OnClose = [this](QObject* s) { ChromiumWindow1Close(s); };
  ChromiumWindow1->OnBeforeClose = [this](QObject* s) { ChromiumWindow1BeforeClose(s); };
  ChromiumWindow1->ChromiumBrowser()->OnDisplayMediaRequested =
      [this](QObject* s, const TCefDisplayMediaRequest& r) { ChromiumDisplayMediaRequested(s, r); };
  ChromiumWindow1->ChromiumBrowser()->OnBeforeBrowse = [this](QObject* s, const QString& url) {
    ChromiumBeforeBrowse(s, url);
  };
  ChromiumWindow1->ChromiumBrowser()->OnAddressChange = [this](QObject* s, const QString& url) {
    ChromiumAddressChange(s, url);
  };
  ChromiumWindow1->ChromiumBrowser()->OnNewWindowRequested =
      [this](QObject* s, const TCefNewWindowRequest& r) { ChromiumNewWindowRequested(s, r); };
  ChromiumWindow1->ChromiumBrowser()->OnNavigationRequested =
      [this](QObject* s, const TCefNavigation& n, bool& c) {
        ChromiumNavigationRequested(s, n, c);
      };
  ChromiumWindow1->ChromiumBrowser()->OnBeforeContextMenu =
      [this](QObject* s, const TCefContextMenuParams& p, TCefMenuModel& m) {
        ChromiumBeforeContextMenu(s, p, m);
      };
  ConnectPageEvents();
  // A log-out and the termination signals close the form like the user does.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { close(); });
  SetTerminationHandler([this] { close(); });
  FormCreate(this);
}

TForm1::~TForm1() {
  SetTerminationHandler(nullptr);  // it points at this form
  // A request still open is refused while the browser that made it is still there.
  delete FShareScreenForm;
  EndDownloads();
  delete FUi;
}

void TForm1::FormCreate(QObject*) {
  FCanClose = false;
  FClosing = false;
}

void TForm1::FormShow(QObject*) {
  if (!ChromiumWindow1->CreateBrowser()) Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  if (!ChromiumWindow1->CreateBrowser() && !ChromiumWindow1->Initialized()) Timer1->start();
}

void TForm1::ChromiumWindow1AfterCreated(QObject*) {
  AddressPnl->setEnabled(true);
  AddressEdt->setText(ParamStr(1));
  // The program's own page finds camera and microphone granted from its first script on, as in
  // a browser the user allowed them in: pages look before they ask.
  ChromiumWindow1->ChromiumBrowser()->GrantMediaAccess(ParamStr(1));
  ChromiumWindow1->LoadURL(ParamStr(1));
  ChromiumWindow1->ChromiumBrowser()->OnProcessMessageReceived =
      [this](QObject* sender, const TCefFrameRef& frame, TCefProcessId source,
             const TCefProcessMessageRef& message, bool& result) {
        ChromiumProcessMessageReceived(sender, frame, source, message, result);
      };
}

void TForm1::GoBtnClick() { ChromiumWindow1->LoadURL(AddressEdt->text()); }

QString TForm1::GetAddressKey() const { return AddressKey(AddressEdt->text()); }

bool TForm1::ShowsAddressOrigin() const {
  return SameOrigin(ChromiumWindow1->ChromiumBrowser()->DocumentURL(), AddressEdt->text());
}

void TForm1::QuitRtc() {
  const QString key = GetAddressKey();
  if (Trim(key).isEmpty()) return;
  if (!ShowsAddressOrigin()) return;  // the key is not for another site
  // Checked again where the script runs: the main frame may show another site by then.
  const QString script = ExitScript(key, AddressEdt->text());
  if (script.isEmpty()) return;
  ChromiumWindow1->ChromiumBrowser()->ExecuteJavaScript(script, QString(), 0);
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose) {
  CanClose = FCanClose;
  if (FClosing) return;
  // Nothing is shared once a close has begun.
  if (FShareScreenForm) FShareScreenForm->reject();
  CloseScreenCaptureNotice(this);
  // No popup holds the close up.
  ChromiumWindow1->ChromiumBrowser()->ClosePopups();
  // No chooser or menu holds the close up: each goes as cancelled.
  ChromiumWindow1->ChromiumBrowser()->CloseDialogs();
  EndDownloads();
  QuitRtc();
  FClosing = true;
  hide();
  ChromiumWindow1->CloseBrowser(true);
  if (!ChromiumWindow1->HasBrowser()) {
    // No browser yet, so nothing will report back: end now, and create none later.
    Timer1->stop();
    FCanClose = true;
    CanClose = true;
  }
}

void TForm1::ChromiumWindow1Close(QObject*) {
  if (ChromiumWindow1->DestroyChildWindow()) return;
  FCanClose = true;
  close();
}

void TForm1::ChromiumWindow1BeforeClose(QObject*) {
  FCanClose = true;
  close();
}

void TForm1::ChromiumProcessMessageReceived(QObject*, const TCefFrameRef& Frame, TCefProcessId,
                                            const TCefProcessMessageRef& Message, bool& Result) {
  if (Message.Name() != QStringLiteral("lv_vido_close_message")) return;
  const auto& arguments = Message.ArgumentList();
  // Only the page of argument 1's origin may end the program, and no page may guess the key.
  // Each sender guesses on its own allowance: no other frame can spend the page's.
  const bool page = Frame.IsMain() && SameOrigin(Frame.GetOrigin(), AddressEdt->text());
  const QString sender = Frame.GetOrigin() + (Frame.IsMain() ? u'*' : u' ');
  if (arguments.GetSize() > 0 && ShowsAddressOrigin() && FWrongKeys.MayExamine(page, sender)) {
    if (CloseRequestNamesKey(arguments.GetString(0), GetAddressKey())) {
      Result = true;
      ExitProcess(0);
      return;
    }
    FWrongKeys.WrongKey(page, sender);
  }
  Result = true;
}

void TForm1::ChromiumDisplayMediaRequested(QObject*, const TCefDisplayMediaRequest& Request) {
  if (FClosing) return Request.Refuse();
  // The engine may ask for the screen before it names the frame that wants it, and the request
  // then names the page's origin: one that only frames of other sites said they make is theirs,
  // refused without a dialog and before it uses the user's press. The page's own word wins, so
  // no frame can refuse the page's share by saying that it asks too.
  const QString document = ChromiumWindow1->ChromiumBrowser()->DocumentURL();
  if (OnlyOtherSitesAsked(Request.Callers(), document)) return Request.Refuse();
  // One request at a time. Where the page and a frame of another site had both said they ask,
  // the dialog may have gone to the frame's request, which came first: the next one on the same
  // press is then the page's, and the dialog answers it instead (the engine still refuses a
  // frame of another site once a source is chosen).
  if (FShareScreenForm) {
    if (FShareUnsure && Request.Gesture().Serial == FShareGestureUsed &&
        FShareScreenForm->AnswerInstead(Request))
      FShareUnsure = false;
    else
      Request.Refuse();
    return;
  }
  // Only right after the user pressed something in the page, and one dialog per press: a page
  // cannot ask on its own, nor again at once after a refusal.
  if (!FollowsUserGesture(Request.Gesture(), FShareGestureUsed)) return Request.Refuse();
  FShareGestureUsed = Request.Gesture().Serial;
  // The engine would share an empty or black picture in this session: say why, share nothing.
  if (!ChromiumWindow1->ChromiumBrowser()->ScreenCaptureAvailable()) {
    Request.Refuse();
    return ShowScreenCaptureNotice(this);
  }
  FShareUnsure = OtherSitesAsked(Request.Callers(), document);
  FShareScreenForm = new TShareScreenForm(this, Request, FClockMs);
  FShareScreenForm->show();
}

void TForm1::ChromiumBeforeBrowse(QObject*, const QString& Url) {
  // Each time the main frame goes to argument 1's origin (a reload after a crash, a return from
  // a sign-in elsewhere), since the engine may have dropped the grant meanwhile.
  if (SameOrigin(Url, AddressEdt->text()))
    ChromiumWindow1->ChromiumBrowser()->GrantMediaAccess(AddressEdt->text());
}

void TForm1::ChromiumAddressChange(QObject*, const QString& Url) {
  if (Url.isEmpty()) return;  // no document yet
  // The grant is the own page's, not another site's while it shows in the main frame; so is
  // copying from script ("copy invite link").
  TChromium* browser = ChromiumWindow1->ChromiumBrowser();
  const bool own = SameOrigin(Url, AddressEdt->text());
  if (own)
    browser->GrantMediaAccess(AddressEdt->text());
  else
    browser->WithdrawMediaAccess(AddressEdt->text());
  browser->AllowClipboardWrite(own);
}

void TForm1::ChromiumBeforeContextMenu(QObject*, const TCefContextMenuParams& Params,
                                       TCefMenuModel& Model) {
  Model = EditingMenu(Params);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow(this);
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool CanClose = true;
  FormCloseQuery(this, CanClose);
  event->setAccepted(CanClose);
  // The main form: once it closes, the message loop ends.
  if (CanClose) QCoreApplication::quit();
}

// WM_MOVE and WM_MOVING both arrive as move events on X11.
void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (ChromiumWindow1) ChromiumWindow1->NotifyMoveOrResizeStarted();
}

void GlobalCEFApp_OnContextCreated(ICefv8Context& context) {
  const ICefv8Handler handler = std::make_shared<TMyV8Handler>();
  const ICefv8Value function = TCefv8ValueRef::NewFunction(QStringLiteral("closeSelf"), handler);
  context.Global().SetValueByKey(QStringLiteral("closeSelf"), function, V8_PROPERTY_ATTRIBUTE_NONE);
}
