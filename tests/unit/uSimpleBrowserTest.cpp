// The form's logic against the fake engine: the test plays the engine by firing the browser
// window's events, and reads what the form asked of the engine from the fake's record.

#include "uSimpleBrowser.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QTimer>
#include <optional>

#include "uFormWorld.h"
#include "uTestSupport.h"

namespace {

const QString ExpectedScript =
    QStringLiteral(R"(if(location.origin==="scheme://server")quitRTC(12345,true))");

// ---- Closing ----

// Open: as shown. Closing: past the close query, waiting on the engine. Closed: allowed to close
// (FCanClose) and gone. Past the close query, the exit script and the forced close were asked for
// exactly once.
enum TState { Open, Closing, Closed };
// CloseRequest is the user's close() on the form; the other three are played by firing the browser
// window's handlers, with the fake's DestroyChildWindowResult telling OnClose whether a view was
// destroyed.
enum TEngineEvent { CloseRequest, CloseWithViewDestroyed, CloseWithoutView, BeforeClose };
enum TCloseEvent { NoCloseEvent, Refused, Accepted };  // what the event led to

// One row is one transition: a starting state, one event, what the close query answered (if it
// ran), and the state the form must end in.
struct TCloseRow {
  const char* Name;
  TState From;
  TEngineEvent Event;
  TCloseEvent Outcome;
  TState To;
};

const bool CloseTable = RegisterTable<TCloseRow>(
    "FormClose", __FILE__, __LINE__,
    {
        {"RequestedWhileOpenQueuesTheExitScriptHidesForcesTheBrowserClosedAndWaits", Open,
         CloseRequest, Refused, Closing},
        {"OnCloseWhileOpenWithTheViewDestroyedDoesNothingElse", Open, CloseWithViewDestroyed,
         NoCloseEvent, Open},
        {"OnCloseWhileOpenWithoutAViewClosesTheWindowThroughTheWholeCloseQuery", Open,
         CloseWithoutView, Accepted, Closed},
        {"OnBeforeCloseWhileOpenClosesTheWindowThroughTheWholeCloseQuery", Open, BeforeClose,
         Accepted, Closed},
        {"RequestedAgainWhileClosingIsRefusedWithNothingElse", Closing, CloseRequest, Refused,
         Closing},
        {"OnCloseWhileClosingWithTheViewDestroyedDoesNothing", Closing, CloseWithViewDestroyed,
         NoCloseEvent, Closing},
        {"OnCloseWhileClosingWithoutAViewClosesTheWindow", Closing, CloseWithoutView, Accepted,
         Closed},
        {"OnBeforeCloseWhileClosingClosesTheWindow", Closing, BeforeClose, Accepted, Closed},
    },
    [](const TCloseRow& row) {
      TFormWorld w;
      w.Open(Address);
      // A Closing start is reached by a first close() that must be refused; it queues the exit
      // script and browser close, so later rows still see them only once.
      if (row.From == Closing) {
        ASSERT_FALSE(w.Form.close());
        ASSERT_TRUE(w.Form.Closing());
      }
      switch (row.Event) {
        case CloseRequest:
          // close() returns whether the close query accepted, so a request expected to be refused
          // must return false.
          EXPECT_EQ(w.Form.close(), row.Outcome == Accepted);
          break;
        case CloseWithViewDestroyed:
          w.Engine.DestroyChildWindowResult = true;
          w.Fire(w.Form.ChromiumWindow1->OnClose);
          break;
        case CloseWithoutView:
          w.Engine.DestroyChildWindowResult = false;
          w.Fire(w.Form.ChromiumWindow1->OnClose);
          break;
        case BeforeClose:
          w.Fire(w.Form.ChromiumWindow1->OnBeforeClose);
          break;
      }
      EXPECT_EQ(w.Form.CanClose(), row.To == Closed);
      EXPECT_EQ(w.Form.Closing(), row.To != Open);
      EXPECT_EQ(w.Form.isVisible(), row.To == Open);
      EXPECT_EQ(w.Form.isHidden(), row.To != Open);
      // CloseOutcomes holds every close query's answer in order; for example a Closing start
      // followed by a refused request gives {false, false}, and an OnClose that destroyed the view
      // adds nothing.
      QList<bool> outcomes;
      if (row.From == Closing) outcomes << false;
      if (row.Outcome != NoCloseEvent) outcomes << (row.Outcome == Accepted);
      EXPECT_EQ(w.Form.CloseOutcomes, outcomes);
      // Once past Open the script, the forced close and the dialog close have each been asked for
      // exactly once, even when OnBeforeClose closes the window straight from Open; a form still
      // Open has asked for none.
      const int once = row.To == Open ? 0 : 1;
      EXPECT_EQ(w.Engine.Scripts, QStringList(once, ExpectedScript));
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>(once, true));
      // The choosers and menus went before the exit script.
      EXPECT_EQ(w.Engine.CloseDialogsCalls, QList<qsizetype>(once, 0));
    });

// The termination handler arrives while the first close is still waiting on the engine, so it must
// be refused without queuing anything a second time.
TEST(FormClose, QueuesTheExitScriptAndTheBrowserCloseOnceForTwoRequestsInQuickSuccession) {
  TFormWorld w;
  w.Open(Address);
  // The user's click and a termination signal, before the engine has answered either.
  w.Form.close();
  w.Engine.TerminationHandler();
  EXPECT_EQ(w.Engine.Scripts, QStringList{ExpectedScript});
  EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>{true});
  EXPECT_EQ(w.Form.CloseOutcomes, (QList<bool>{false, false}));
}

TEST(FormClose, QueuesNoExitScriptWhileTheMainFrameShowsAnotherOrigin) {
  TFormWorld w;
  w.Open(Address);
  // Only the origin matters here: the path still carries key 12345, yet no script is queued, while
  // the browser is still forced closed and the window hidden.
  w.Engine.DocumentUrl = QStringLiteral("scheme://elsewhere/room/12345?user=7");
  EXPECT_FALSE(w.Form.close());
  EXPECT_EQ(w.Engine.Scripts, QStringList());
  EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>{true});
  EXPECT_TRUE(w.Form.isHidden());
}

// The fake's termination handler stands for the signal; the form must answer it as it answers
// close(): refused, hidden, script and forced close queued.
TEST(FormClose, OnATerminationSignalGoesTheWayOfTheUsersClose) {
  TFormWorld w;
  w.Open(Address);
  w.Engine.TerminationHandler();
  EXPECT_EQ(w.Engine.Scripts, QStringList{ExpectedScript});
  EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>{true});
  EXPECT_TRUE(w.Form.isHidden());
  EXPECT_EQ(w.Form.CloseOutcomes, QList<bool>{false});
}

struct TKeylessRow {
  const char* Name;
  QString Address;
};

// Each address yields no usable key (missing, empty or whitespace only), so close skips the script
// but still hides, forces the browser closed and keeps waiting.
const bool KeylessTable = RegisterTable<TKeylessRow>(
    "FormClose", __FILE__, __LINE__,
    {
        {"QueuesNoScriptForAnAddressWithoutAQuestionMark", "scheme://server/room/12345"},
        {"QueuesNoScriptForAnAddressWithAnEmptyKey", "scheme://server/room/?x=1"},
        {"QueuesNoScriptForAnAddressWithABlankKey", "scheme://server/room/ \t ?x=1"},
        {"QueuesNoScriptForAnEmptyAddress", ""},
    },
    [](const TKeylessRow& row) {
      TFormWorld w;
      w.Open(row.Address);
      EXPECT_FALSE(w.Form.close());
      EXPECT_EQ(w.Engine.Scripts, QStringList());
      EXPECT_TRUE(w.Form.isHidden());
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>{true});
      EXPECT_TRUE(w.Form.Closing());
      EXPECT_FALSE(w.Form.CanClose());
    });

TEST(FormClose, WithoutABrowserEndsAtOnceAndCreatesNoneLater) {
  TFormWorld w;
  // With no browser to wait for, close() must be accepted at once and stop the creation retry
  // timer.
  w.Engine.CreateBrowserResult = false;
  w.Engine.HasBrowser = false;
  w.Form.show();
  ASSERT_TRUE(w.Form.Timer1->isActive());

  EXPECT_TRUE(w.Form.close());
  EXPECT_FALSE(w.Form.Timer1->isActive());
  EXPECT_TRUE(w.Form.CanClose());
  EXPECT_TRUE(w.Form.isHidden());
  EXPECT_EQ(w.Form.CloseOutcomes, QList<bool>{true});

  // Run the event loop past the moment the retry would have come.
  QTimer later;
  later.setSingleShot(true);
  bool passed = false;
  QObject::connect(&later, &QTimer::timeout, [&passed] { passed = true; });
  // Three retry intervals give a stopped timer ample time to have fired had it stayed running; the
  // loop waits on events until this timer has fired.
  later.start(3 * w.Form.Timer1->interval());
  while (!passed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Only show()'s attempt: no retry created a browser after the form closed.
  EXPECT_EQ(w.Engine.CreateBrowserCalls, 1);
}

// ---- Start-up ----

struct TShowRow {
  const char* Name;
  bool Created;
};

const bool ShowTable = RegisterTable<TShowRow>(
    "FormStart", __FILE__, __LINE__,
    {
        {"ShowCreatesTheBrowserOnceAndStartsNoRetryWhenThatWorked", true},
        {"ShowCreatesTheBrowserOnceAndStartsTheRetryTimerWhenThatFailed", false},
    },
    [](const TShowRow& row) {
      TFormWorld w;
      // Whether the first creation attempt succeeds decides alone whether show() leaves the retry
      // timer running.
      w.Engine.CreateBrowserResult = row.Created;
      w.Form.show();
      EXPECT_EQ(w.Engine.CreateBrowserCalls, 1);
      EXPECT_EQ(w.Form.Timer1->isActive(), !row.Created);
    });

struct TRetryRow {
  const char* Name;
  bool Created, Initialized, Restarted;
};

const bool RetryTable = RegisterTable<TRetryRow>(
    "FormStart", __FILE__, __LINE__,
    {
        {"RetryRestartsTheTimerWhileTheEngineIsNotReady", false, false, true},
        {"RetryStopsTheTimerOnceCreationIsUnderWay", true, false, false},
        {"RetryStopsTheTimerWhenTheBrowserIsAlreadyInitialised", false, true, false},
        {"RetryStopsTheTimerWhenCreatedAndInitialised", true, true, false},
    },
    [](const TRetryRow& row) {
      TFormWorld w;
      w.Engine.CreateBrowserResult = false;
      w.Form.show();
      ASSERT_TRUE(w.Form.Timer1->isActive());
      // The second attempt's result and the engine's initialised flag are set before the tick so
      // the retry sees them; the timer restarts only when both are false.
      w.Engine.CreateBrowserResult = row.Created;
      w.Engine.Initialized = row.Initialized;
      w.Form.Timer1Timer();
      // One call from show() and one from the retry tick.
      EXPECT_EQ(w.Engine.CreateBrowserCalls, 2);
      EXPECT_EQ(w.Form.Timer1->isActive(), row.Restarted);
    });

TEST(FormStart, AfterCreatedEnablesTheAddressBarAndLoadsArgumentOne) {
  TFormWorld w;
  // Only the second parameter is loaded; the first and third are not used as the address.
  w.Engine.Params = {QStringLiteral("lunvar"), Address, QStringLiteral("ignored")};
  w.Form.show();
  EXPECT_FALSE(w.Form.AddressPnl->isEnabled());
  w.Fire(w.Form.ChromiumWindow1->OnAfterCreated);
  EXPECT_TRUE(w.Form.AddressPnl->isEnabled());
  EXPECT_EQ(w.Form.AddressEdt->text(), Address);
  EXPECT_EQ(w.Engine.LoadedUrls, QStringList{Address});
}

TEST(FormStart, KeepsAnAddressOfAnyLengthWhole) {
  TFormWorld w;
  // A path segment of 100000 characters checks that neither the address bar nor the key extraction
  // cuts the text short.
  const QString address = QStringLiteral("scheme://server/room/") + QString(100000, u'a') +
                          QStringLiteral("/12345?u=1");
  w.Open(address);
  EXPECT_EQ(w.Form.AddressEdt->text(), address);
  EXPECT_EQ(w.Form.GetAddressKey(), QStringLiteral("12345"));
}

TEST(FormStart, AfterCreatedAttachesTheFormsProcessMessageHandler) {
  TFormWorld w;
  w.Open(Address);
  // The handler is read from the browser object that OnAfterCreated attached it to.
  const auto& handler = w.Form.ChromiumWindow1->ChromiumBrowser()->OnProcessMessageReceived;
  ASSERT_TRUE(handler);
  auto message = TCefProcessMessageRef::New(QStringLiteral("lv_vido_close_message"));
  message.ArgumentList().SetString(0, QStringLiteral("12345"));
  bool result = false;
  // A close message carrying the right key from the page's frame ends the process; the fake turns
  // the exit into a TFakeExit throw and records the exit code, which must be 0.
  EXPECT_THROW(handler(w.Form.ChromiumWindow1->ChromiumBrowser(), TFormWorld::PageFrame(),
                       PID_RENDERER, message, result),
               TFakeExit);
  EXPECT_EQ(w.Engine.ExitCodes, QList<int>{0});
}

}  // namespace
