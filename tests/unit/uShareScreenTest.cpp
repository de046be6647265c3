// The form's handling of a page's request to share its screen, against the fake engine: who
// gets a dialog, and what in the dialog shares.

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "uFormWorld.h"
#include "uShareScreen.h"
#include "uTestSupport.h"

namespace {

const QStringList TwoSources = Strings("Screen 1", "Window A");

// A form that is open, and what the engine was told about each request it made.
struct TShareWorld : TFormWorld {
  QList<QList<int>> Answers;  // per request: the index shared, or -1 for a refusal
  quint64 Presses = 0;        // the user's presses in the page so far

  TShareWorld() {
    Engine.ClockMs = 5'000'000;
    Open(Address);
  }
  // An open dialog answers as it goes, into Answers: it must go first.
  ~TShareWorld() { delete Form.ShareScreenForm(); }

  // A request `ageMs` after a new press of the user's (-1: without any press).
  void Request(const QStringList& sources = TwoSources, qint64 ageMs = 50) {
    if (ageMs >= 0) ++Presses;
    RequestOnPress(sources, ageMs < 0 ? TCefUserGesture{} : TCefUserGesture{ageMs, Presses});
  }
  void RequestOnPress(const QStringList& sources, const TCefUserGesture& gesture,
                      const QList<TCefFrameRef>& callers = {}) {
    const int n = Answers.size();
    Answers << QList<int>();
    TCefDisplayMediaRequest request(
        QStringLiteral("http://page.example:8080"), sources, [this, n](int i) { Answers[n] << i; },
        [this, n] { Answers[n] << -1; });
    request.SetGesture(gesture);
    request.SetCallers(callers);
    Form.ChromiumDisplayMediaRequested(Form.ChromiumWindow1->ChromiumBrowser(), request);
  }

  TShareScreenForm* Dialog() const { return Form.ShareScreenForm(); }
  void Later(qint64 ms) { Engine.ClockMs += ms; }
  // The first second passes.
  void Arm() {
    Later(ShareArmMs);
    Dialog()->ArmTmrTimer();
  }

  // Input as the window system delivers it, stamped with the time it happened.
  void Key(int key, qint64 agoMs = 0) {
    for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      if (!Dialog()) return;  // answered on the press
      QKeyEvent event(type, key, Qt::NoModifier);
      event.setTimestamp(quint64(Engine.ClockMs - agoMs));
      QWidget* focus = Dialog()->focusWidget() ? Dialog()->focusWidget() : Dialog();
      QApplication::sendEvent(focus, &event);
    }
  }
  void Type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      press.setTimestamp(quint64(Engine.ClockMs));
      QApplication::sendEvent(Dialog()->focusWidget(), &press);
    }
  }
  void Click(QWidget* widget, QPoint at = QPoint()) {
    if (at.isNull()) at = widget->rect().center();
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      event.setTimestamp(quint64(Engine.ClockMs));
      QApplication::sendEvent(widget, &event);
    }
  }
  void ClickSource(int row) {
    QListWidget* list = Dialog()->SourcesLst;
    Click(list->viewport(), list->visualItemRect(list->item(row)).center());
  }

  // Deferred deletes: the dialog goes once its answer is given.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST(ShareScreen, ARequestOnAPressOpensTheDialogWithNothingChosenNorDefault) {
  TShareWorld w;
  w.Request();
  TShareScreenForm* dialog = w.Dialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->parentWidget(), &w.Form);
  EXPECT_EQ(dialog->windowTitle(), "Share your screen");
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  EXPECT_EQ(dialog->SourcesLst->count(), 2);
  EXPECT_TRUE(dialog->SourcesLst->selectedItems().isEmpty());
  EXPECT_EQ(dialog->ChosenSource(), -1);
  // Greyed out for the first second, and no button that Enter would press.
  EXPECT_FALSE(dialog->ShareBtn->isEnabled());
  for (QPushButton* button : {dialog->ShareBtn, dialog->CancelBtn}) {
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
  }
  EXPECT_TRUE(dialog->ArmTmr->isActive());
  EXPECT_EQ(dialog->ArmTmr->interval(), ShareArmMs);
  EXPECT_EQ(w.Answers, QList<QList<int>>{{}});
}

struct TGestureRow {
  const char* Name;
  TCefUserGesture Gesture;
  quint64 LastUsed;
  bool Follows;
};

const bool GestureTable = RegisterTable<TGestureRow>(
    "ShareGesture", __FILE__, __LINE__,
    {
        {"NoPressAtAll", {-1, 0}, 0, false},
        {"APressJustBefore", {0, 1}, 0, true},
        {"APressAtTheLimit", {ShareGestureMs, 1}, 0, true},
        {"APressTooLongBefore", {ShareGestureMs + 1, 1}, 0, false},
        {"APressThatAnEarlierRequestUsed", {10, 4}, 4, false},
        {"APressAfterTheOneUsed", {10, 5}, 4, true},
    },
    [](const TGestureRow& row) {
      EXPECT_EQ(FollowsUserGesture(row.Gesture, row.LastUsed), row.Follows);
    });

// Who said they ask, as the frames' pages reported it, and what the main frame shows.
struct TCallersRow {
  const char* Name;
  QList<TCefFrameRef> Callers;
  const char* Document;
  bool OnlyOthers;
};

const TCefFrameRef Own{QStringLiteral("http://page.example:8080"), true};
const TCefFrameRef OwnFrame{QStringLiteral("http://page.example:8080"), false};
const TCefFrameRef Other{QStringLiteral("http://other.example"), false};
const TCefFrameRef OtherPort{QStringLiteral("http://page.example:8081"), false};
const TCefFrameRef OtherScheme{QStringLiteral("https://page.example:8080"), false};
const TCefFrameRef Opaque{QStringLiteral("null"), false};
const TCefFrameRef Nameless{QString(), false};
const TCefFrameRef OtherInTheMainFrame{QStringLiteral("http://other.example"), true};
const char* const OwnPage = "http://page.example:8080/room/12345?user=7";
const char* const OtherPage = "http://other.example/sign-in";

const bool CallersTable = RegisterTable<TCallersRow>(
    "ShareCallers", __FILE__, __LINE__,
    {
        {"NobodySaidSo", {}, OwnPage, false},
        {"ThePageItself", {Own}, OwnPage, false},
        {"AFrameOfThePagesOrigin", {OwnFrame}, OwnPage, false},
        {"AFrameOfAnotherSite", {Other}, OwnPage, true},
        {"AFrameOfAnotherPort", {OtherPort}, OwnPage, true},
        {"AFrameOfAnotherScheme", {OtherScheme}, OwnPage, true},
        {"FramesWithoutAnOriginOfTheirOwn", {Opaque, Nameless}, OwnPage, true},
        {"AFrameOfAnotherSiteAndThePage", {Other, Own}, OwnPage, false},
        {"ThePageAndAFrameOfAnotherSite", {Own, Other}, OwnPage, false},
        {"AFrameOfAnotherSiteAndOneOfThePages", {Other, OwnFrame}, OwnPage, false},
        {"AFrameOfAnotherSiteSayingItIsTheMainFrame", {OtherInTheMainFrame}, OwnPage, true},
        {"AnotherSiteInTheMainFrameItself", {OtherInTheMainFrame, Other}, OtherPage, false},
        {"ThePagesOriginFramedWhileAnotherSiteShows", {OwnFrame, Own}, OtherPage, true},
        {"NoDocumentYet", {Own}, "", true},
    },
    [](const TCallersRow& row) {
      EXPECT_EQ(OnlyOtherSitesAsked(row.Callers, QString::fromUtf8(row.Document)), row.OnlyOthers);
    });

TEST(ShareScreen, ARequestOnlyFramesOfOtherSitesMadeIsRefusedWithoutADialogNorUsingThePress) {
  TShareWorld w;
  w.Request(TwoSources, 50);
  w.Dialog()->reject();
  w.Settle();
  // A frame of another site asks on the user's next press, and keeps asking.
  ++w.Presses;
  for (int i = 0; i < 3; ++i) w.RequestOnPress(TwoSources, {50, w.Presses}, {Other});
  EXPECT_FALSE(w.Dialog());
  // The page asks on the same press, with that frame still saying it asks too: the page's.
  w.RequestOnPress(TwoSources, {60, w.Presses}, {Other, {QStringLiteral("scheme://server"), true}});
  ASSERT_TRUE(w.Dialog());
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {-1}, {-1}, {-1}, {}}));
  // A request that nobody said they make gets the dialog as before, on a press of its own.
  w.Dialog()->reject();
  w.Settle();
  w.Request();
  EXPECT_TRUE(w.Dialog());
}

TEST(ShareScreen, TheNextRequestOnThePressGetsTheDialogWhereAFrameOfAnotherSiteMayHaveHadIt) {
  const TCefFrameRef page{QStringLiteral("scheme://server"), true};
  // The page and a frame of another site both said they ask; the first request may be either.
  TShareWorld w;
  w.Request(TwoSources, 50);
  w.Dialog()->reject();
  w.Settle();
  ++w.Presses;
  w.RequestOnPress(TwoSources, {50, w.Presses}, {Other, page});
  TShareScreenForm* dialog = w.Dialog();
  ASSERT_TRUE(dialog);
  // The next one on the same press is the page's: the dialog answers it, once.
  w.RequestOnPress(TwoSources, {55, w.Presses});
  w.RequestOnPress(TwoSources, {56, w.Presses});
  EXPECT_EQ(w.Dialog(), dialog);
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {-1}, {}, {-1}}));
  w.Arm();
  w.ClickSource(1);
  w.Key(Qt::Key_Return);
  w.Settle();
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {-1}, {1}, {-1}}));
}

TEST(ShareScreen, ASecondRequestKeepsToItsOwnRefusalWhereTheDialogsRequestIsSurelyThePages) {
  const TCefFrameRef page{QStringLiteral("scheme://server"), true};
  struct TCase {
    const char* Name;
    QList<TCefFrameRef> FirstCallers;
    bool NewPress;
    QStringList SecondSources;
  };
  for (const TCase& c : {TCase{"only the page said so", {page}, false, TwoSources},
                         TCase{"nobody said so", {}, false, TwoSources},
                         TCase{"on another press", {Other, page}, true, TwoSources},
                         TCase{"other sources", {Other, page}, false, TwoSources.mid(0, 1)}}) {
    TShareWorld w;
    ++w.Presses;
    w.RequestOnPress(TwoSources, {50, w.Presses}, c.FirstCallers);
    TShareScreenForm* dialog = w.Dialog();
    if (c.NewPress) ++w.Presses;
    w.RequestOnPress(c.SecondSources, {55, w.Presses});
    EXPECT_TRUE(dialog && w.Dialog() == dialog) << c.Name;
    EXPECT_EQ(w.Answers, (QList<QList<int>>{{}, {-1}})) << c.Name;
  }
}

TEST(ShareScreen, ARequestWithoutAPressInThePageIsRefusedWithoutADialog) {
  TShareWorld w;
  w.Request(TwoSources, -1);
  w.Request(TwoSources, ShareGestureMs + 1);
  EXPECT_FALSE(w.Dialog());
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {-1}}));
}

TEST(ShareScreen, APressOpensOneDialogOnlyAndTheNextPressAnother) {
  TShareWorld w;
  w.Request();
  w.Dialog()->reject();
  w.Settle();
  // The page asks again at once, on the same press: refused.
  w.RequestOnPress(TwoSources, {900, w.Presses});
  EXPECT_FALSE(w.Dialog());
  w.Request();
  EXPECT_TRUE(w.Dialog());
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {-1}, {}}));
}

// What the user does in the dialog, in order.
enum TStep {
  Arm,  // the first second passes
  ClickShare,
  ClickCancel,
  ClickFirst,  // the first source
  ClickSecond,
  Enter,
  Escape,
  Down,
  Tab,
  Space,
  TypeText,   // letters, as the user typing in the page's chat would
  LateEnter,  // an Enter that happened in the first second, handled only after it
  CloseDialog,
  CloseWindow,
  Terminate,
};

struct TAnswerRow {
  const char* Name;
  int Sources;
  QList<TStep> Steps;
  QList<int> Got;  // the index shared, -1 for a refusal; none: still open
};

const bool AnswerTable = RegisterTable<TAnswerRow>(
    "ShareScreen", __FILE__, __LINE__,
    {
        // In the first second only Escape and a close count.
        {"AClickOnShareInTheFirstSecondIsIgnored", 1, {ClickShare}, {}},
        {"EnterInTheFirstSecondIsIgnored", 1, {Tab, Enter}, {}},
        {"AChoiceInTheFirstSecondIsIgnored", 2, {ClickFirst, Arm, Enter}, {}},
        {"AClickIgnoredInTheFirstSecondLeavesTheFocus", 1, {ClickShare, Arm, Enter}, {}},
        {"ClicksInTheFirstSecondOnCancelAreIgnoredToo", 1, {ClickCancel}, {}},
        {"EscapeRefusesAtOnce", 2, {Escape}, {-1}},
        {"ClosingTheDialogRefusesAtOnce", 2, {CloseDialog}, {-1}},
        {"AnEnterFromTheFirstSecondHandledLaterIsIgnored", 1, {Arm, Tab, LateEnter}, {}},
        // Enter does nothing until the user moved to Share or chose a source.
        {"EnterAloneSharesNothing", 1, {Arm, Enter}, {}},
        {"TypingSharesNothing", 2, {Arm, TypeText, Space, Enter, TypeText, Enter}, {}},
        {"TypingSharesNothingWithOneSource", 1, {Arm, TypeText, Space, Enter}, {}},
        {"ShareWithNothingChosenAmongSeveralIsGreyedOut", 2, {Arm, ClickShare, Enter}, {}},
        // A deliberate share.
        {"AClickOnShareSharesTheOnlySource", 1, {Arm, ClickShare}, {0}},
        {"TabToShareThenEnterShares", 1, {Arm, Tab, Enter}, {0}},
        {"SpaceOnShareShares", 1, {Arm, Tab, Space}, {0}},
        {"AChosenSourceThenEnterSharesIt", 2, {Arm, ClickSecond, Enter}, {1}},
        {"AChosenSourceThenShareSharesIt", 2, {Arm, ClickFirst, ClickShare}, {0}},
        {"ASourceChosenByKeyThenEnterSharesIt", 2, {Arm, Down, Down, Enter}, {1}},
        // Every other end refuses.
        {"CancelRefuses", 2, {Arm, ClickCancel}, {-1}},
        {"TabToCancelThenEnterRefuses", 2, {Arm, ClickFirst, Tab, Tab, Enter}, {-1}},
        {"EscapeAfterAChoiceRefuses", 2, {Arm, ClickFirst, Escape}, {-1}},
        {"ClosingTheWindowRefusesAndTakesTheDialogAwayFirst", 2, {CloseWindow}, {-1}},
        {"ATerminationSignalRefusesAndTakesTheDialogAway", 2, {Arm, ClickFirst, Terminate}, {-1}},
    },
    [](const TAnswerRow& row) {
      TShareWorld w;
      w.Request(TwoSources.mid(0, row.Sources));
      QPointer<TShareScreenForm> dialog = w.Dialog();
      ASSERT_TRUE(dialog);
      for (const TStep step : row.Steps) {
        ASSERT_TRUE(dialog) << "gone before step " << int(step);
        switch (step) {
          case Arm:
            w.Arm();
            break;
          case ClickShare:
            w.Click(dialog->ShareBtn);
            break;
          case ClickCancel:
            w.Click(dialog->CancelBtn);
            break;
          case ClickFirst:
            w.ClickSource(0);
            break;
          case ClickSecond:
            w.ClickSource(1);
            break;
          case Enter:
            w.Key(Qt::Key_Return);
            break;
          case Escape:
            w.Key(Qt::Key_Escape);
            break;
          case Down:
            w.Key(Qt::Key_Down);
            break;
          case Tab:
            w.Key(Qt::Key_Tab);
            break;
          case Space:
            w.Key(Qt::Key_Space);
            break;
          case TypeText:
            w.Type(QStringLiteral("Screen ok, see you"));
            break;
          case LateEnter:
            w.Key(Qt::Key_Return, ShareArmMs - 100);
            break;
          case CloseDialog:
            dialog->close();
            break;
          case CloseWindow:
            w.Form.close();
            break;
          case Terminate:
            w.Engine.TerminationHandler();
            break;
        }
      }
      w.Settle();
      EXPECT_EQ(bool(dialog), row.Got.isEmpty());
      EXPECT_EQ(w.Answers, QList<QList<int>>{row.Got});
      // The close goes on as without a dialog.
      const bool closing = row.Steps.contains(CloseWindow) || row.Steps.contains(Terminate);
      EXPECT_EQ(w.Form.Closing(), closing);
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>(closing ? 1 : 0, true));
    });

TEST(ShareScreen, ASecondRequestWhileTheDialogIsOpenIsRefusedAtOnce) {
  TShareWorld w;
  w.Request();
  TShareScreenForm* first = w.Dialog();
  w.Request();
  EXPECT_EQ(w.Dialog(), first);
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{}, {-1}}));
  w.Arm();
  w.ClickSource(0);
  w.Key(Qt::Key_Return);
  w.Settle();
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{0}, {-1}}));
}

TEST(ShareScreen, ARequestWhileTheWindowIsClosingIsRefusedWithoutADialog) {
  TShareWorld w;
  w.Form.close();
  w.Request();
  EXPECT_FALSE(w.Dialog());
  EXPECT_EQ(w.Answers, QList<QList<int>>{{-1}});
}

TEST(ShareScreen, AnAcceptBeforeTheFirstSecondOrWithNothingToShareRefuses) {
  for (const int sources : {1, 0}) {
    TShareWorld w;
    w.Request(TwoSources.mid(0, sources));
    if (sources == 0) w.Arm();
    EXPECT_FALSE(w.Dialog()->ShareBtn->isEnabled());
    w.Dialog()->accept();
    w.Settle();
    EXPECT_EQ(w.Answers, QList<QList<int>>{{-1}}) << sources << " sources";
  }
}

}  // namespace
