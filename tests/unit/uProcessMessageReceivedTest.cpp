// Close requests from the page, as the form handles them against the fake engine.

#include <optional>

#include "uAddressKey.h"
#include "uFormWorld.h"
#include "uTestSupport.h"

namespace {

// ---- Process messages from the page ----

struct TMessageRow {
  const char* Name;
  QString Address;
  QString MessageName;
  QStringList Arguments;
  TAnswer Answer;
};

// Only this exact name is handled; the rows below expect capitals, a trailing blank, an empty name
// or any other name to stay unhandled.
const QString CloseMessage = QStringLiteral("lv_vido_close_message");
const QString NoQuery = QStringLiteral("scheme://server/room/12345");

// Each row opens the form on its address, sends one message from the main frame of that address's
// origin, and checks how it was answered. The rows expect the first argument to be trimmed and
// matched to the key ignoring ASCII case, later arguments to be ignored, and no exit for an
// address without a question mark.
const bool MessageTable = RegisterTable<TMessageRow>(
    "ProcessMessageReceived", __FILE__, __LINE__,
    {
        {"LeavesAnotherNameUnhandled", Address, "other", Strings("12345"), Unhandled},
        {"LeavesTheNameInCapitalsUnhandled", Address, "LV_VIDO_CLOSE_MESSAGE", Strings("12345"),
         Unhandled},
        {"LeavesTheNameWithABlankAfterUnhandled", Address, CloseMessage + u' ', Strings("12345"),
         Unhandled},
        {"LeavesAnEmptyNameUnhandled", Address, "", Strings("12345"), Unhandled},
        {"HandlesTheMessageWithoutAnArgumentWithoutExiting", Address, CloseMessage, Strings(),
         Handled},
        {"HandlesAnotherKeyWithoutExiting", Address, CloseMessage, Strings("54321"), Handled},
        {"HandlesAnEmptyArgumentWithoutExiting", Address, CloseMessage, Strings(""), Handled},
        {"LooksOnlyAtTheFirstArgument", Address, CloseMessage, Strings("54321", "12345"), Handled},
        {"ExitsAtOnceWhenTheArgumentNamesTheKey", "scheme://server/room/12345?u=1", CloseMessage,
         Strings(" 12345 "), Exits},
        {"ExitsForTheKeyInOtherAsciiCase", "scheme://server/room/Room7?u=1", CloseMessage,
         Strings("rOOM7"), Exits},
        {"NeverExitsForAnAddressWithoutAQuestionMark", NoQuery, CloseMessage, Strings("12345"),
         Handled},
        {"NeverExitsForAnAddressWithoutAQuestionMarkOnAnEmptyArgument", NoQuery, CloseMessage,
         Strings(""), Handled},
        {"NeverExitsForAnAddressWithoutAQuestionMarkOnTheWholeAddress", NoQuery, CloseMessage,
         Strings(NoQuery), Handled},
    },
    [](const TMessageRow& row) {
      TFormWorld w;
      w.Open(row.Address);
      auto message = TCefProcessMessageRef::New(row.MessageName);
      for (int i = 0; i < row.Arguments.size(); ++i)
        message.ArgumentList().SetString(i, row.Arguments[i]);
      bool result = false;  // as the engine presets it
      std::optional<int> exitCode;
      // An exit surfaces as a thrown TFakeExit; its code is kept so that the checks below still
      // run.
      try {
        w.Form.ChromiumProcessMessageReceived(w.Form.ChromiumWindow1->ChromiumBrowser(),
                                              TCefFrameRef(AddressOrigin(row.Address), true),
                                              PID_RENDERER, message, result);
      } catch (const TFakeExit& exit) {
        exitCode = exit.Code;
      }
      // Handled and Exits both set the result; only Unhandled leaves it false.
      EXPECT_EQ(result, row.Answer != Unhandled);
      // An exit must carry code 0, and any other answer must not exit at all.
      EXPECT_EQ(exitCode, row.Answer == Exits ? std::optional<int>(0) : std::nullopt);
      // Ending at once means no orderly close on the way.
      EXPECT_EQ(w.Engine.Scripts, QStringList());
      // No browser close was asked for either, and the window stays shown.
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>());
      EXPECT_TRUE(w.Form.isVisible());
    });

// What the main frame shows decides whether its requests count.
struct TShownRow {
  const char* Name;
  QString Shown;
  TAnswer Answer;
};

// The form is opened on Address, and only then is the shown document changed. The key is judged
// against what the main frame shows when the message arrives: another page of the same origin
// still exits, while another host, port or scheme, or no document, leaves the message handled
// without exiting.
const bool ShownTable = RegisterTable<TShownRow>(
    "ProcessMessageReceived", __FILE__, __LINE__,
    {
        {"ExitsForAnotherPageOfTheSameOrigin", "scheme://server/other?x", Exits},
        {"IgnoresTheKeyWhileAnotherHostIsShown", "scheme://elsewhere/room/12345?user=7", Handled},
        {"IgnoresTheKeyWhileAnotherPortIsShown", "scheme://server:81/room/12345?user=7", Handled},
        {"IgnoresTheKeyWhileAnotherSchemeIsShown", "other://server/room/12345?user=7", Handled},
        {"IgnoresTheKeyWhileNothingIsShown", "", Handled},
    },
    [](const TShownRow& row) {
      TFormWorld w;
      w.Open(Address);
      w.Engine.DocumentUrl = row.Shown;
      EXPECT_EQ(w.Send(QStringLiteral("12345")), row.Answer);
    });

// Allowance wrong keys spend the whole allowance, so the next key is handled without being
// examined even though it is right; one second on the engine's clock lets it through.
TEST(ProcessMessageReceived, PastTwentyWrongKeysDropsTheKeyUntilTheThrottleLetsOneThrough) {
  TFormWorld w;
  w.Open(Address);
  for (int i = 0; i < TWrongKeyThrottle::Allowance; ++i)
    ASSERT_EQ(w.Send(QString::number(20000 + i)), Handled);
  EXPECT_EQ(w.Send(QStringLiteral("12345")), Handled);  // dropped unexamined
  w.Engine.ClockMs += 1000;
  EXPECT_EQ(w.Send(QStringLiteral("12345")), Exits);
}

// Five wrong keys stay within the allowance, so the right key still exits at once.
TEST(ProcessMessageReceived, AfterAHandfulOfWrongKeysTheKeyStillExitsAtOnce) {
  TFormWorld w;
  w.Open(Address);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(w.Send(QString::number(20000 + i)), Handled);
  EXPECT_EQ(w.Send(QStringLiteral("12345")), Exits);
}

// Whose wrong keys spend which allowance: each sender guesses on its own, and every sender but
// the page on one more that they all share.
const TCefFrameRef Page = TFormWorld::PageFrame();
// Both are child frames rather than main frames: one is of another site, the other of the page's
// own origin.
const TCefFrameRef CrossSiteFrame(QStringLiteral("scheme://elsewhere"), false);
const TCefFrameRef SameOriginFrame(QStringLiteral("scheme://server"), false);

struct TSenderRow {
  const char* Name;
  QList<TCefFrameRef> WrongFirst;  // each spends its whole allowance, in turn
  TCefFrameRef Then;               // which then names the key
  TAnswer Answer;
};

// The rows expect the page's wrong keys to block only the page. Any other sender's wrong keys
// block that sender, and through the shared allowance every other sender but the page, while the
// page keeps its key.
const bool SenderTable = RegisterTable<TSenderRow>(
    "ProcessMessageReceived", __FILE__, __LINE__,
    {
        {"ExitsForThePagesKeyAfterACrossSiteFramesWrongKeys", {CrossSiteFrame}, Page, Exits},
        {"ExitsForThePagesKeyAfterAChildFrameOfItsOwnOriginsWrongKeys",
         {SameOriginFrame},
         Page,
         Exits},
        {"ExitsForThePagesKeyAfterAnotherSitesMainFramesWrongKeys",
         {TCefFrameRef(QStringLiteral("scheme://elsewhere"), true)},
         Page,
         Exits},
        {"ExitsForAFramesKeyAfterThePagesWrongKeys", {Page}, SameOriginFrame, Exits},
        {"DropsTheKeyOfTheSenderThatSpentItsAllowance", {CrossSiteFrame}, CrossSiteFrame, Handled},
        {"DropsTheKeyOfThePageAfterItSpentItsAllowance", {Page}, Page, Handled},
        {"DropsAFramesKeyOnceOtherFramesSpentTheSharedAllowance",
         {CrossSiteFrame},
         SameOriginFrame,
         Handled},
    },
    [](const TSenderRow& row) {
      TFormWorld w;
      w.Open(Address);
      // Each listed sender sends exactly Allowance wrong keys before the named sender tries the
      // right one.
      for (const TCefFrameRef& frame : row.WrongFirst)
        for (int i = 0; i < TWrongKeyThrottle::Allowance; ++i)
          ASSERT_EQ(w.Send(QString::number(20000 + i), frame), Handled);
      EXPECT_EQ(w.Send(QStringLiteral("12345"), row.Then), row.Answer);
    });

// While another origin is shown, a thousand wrong keys are answered but count against no
// allowance, so once the address is shown again the right key exits at once.
TEST(ProcessMessageReceived, WrongKeysFromAnotherOriginSpendNothing) {
  TFormWorld w;
  w.Open(Address);
  w.Engine.DocumentUrl = QStringLiteral("scheme://elsewhere/");
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(w.Send(QString::number(20000 + i)), Handled);
  w.Engine.DocumentUrl = Address;
  EXPECT_EQ(w.Send(QStringLiteral("12345")), Exits);
}

}  // namespace
