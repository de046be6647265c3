// Camera and microphone ahead of a request: granted to argument 1's origin before its first
// load and whenever the main frame goes there again, withdrawn while another origin shows.

#include <QStringList>

#include "uFormWorld.h"
#include "uTestSupport.h"

namespace {

const QString WebAddress = QStringLiteral("http://server/room/12345?u=7");
// The count in these strings is what the fake records with each call: the grant at opening shows 0
// loads, and every later one in this file shows 1, because argument 1's own load has been made by
// then.
const QString Granted = QStringLiteral("grant ") + WebAddress + QStringLiteral(" after 1 loads");
const QString Withdrawn =
    QStringLiteral("withdraw ") + WebAddress + QStringLiteral(" after 1 loads");

TEST(FormMediaAccess, GrantsArgument1sOriginBeforeItsFirstLoad) {
  TFormWorld w;
  w.Open(WebAddress);
  // The grant comes before the first load, and argument 1 is loaded exactly once.
  EXPECT_EQ(w.Engine.MediaAccess, QStringList{"grant " + WebAddress + " after 0 loads"});
  EXPECT_EQ(w.Engine.LoadedUrls, QStringList{WebAddress});
}

// TEvent picks which browser event a step fires: the navigation about to start, or the address now
// shown.
enum TEvent { BeforeBrowse, AddressChange };

struct TStep {
  TEvent Event;
  const char* Url;
};

struct TMediaAccessRow {
  const char* Name;
  // Steps run in order on one form, and Expected is compared whole after the last step.
  QList<TStep> Steps;
  QStringList Expected;  // after the grant of the start
};

// Origin means scheme, host and port, with an explicit :80 equal to none. A browse toward the
// origin grants, a browse elsewhere does nothing, and showing another origin withdraws. An empty
// address is ignored. The last row shows leaving withdraws only once the other site shows, and a
// return grants twice: before the browse and again when it shows.
const bool MediaAccessTable = RegisterTable<TMediaAccessRow>(
    "FormMediaAccess", __FILE__, __LINE__,
    {
        {"GoingToAnotherPageOfTheOriginGrantsAgain",
         {{BeforeBrowse, "http://server/other?x=1"}},
         {Granted}},
        {"GoingToTheOriginWithItsDefaultPortGrantsAgain",
         {{BeforeBrowse, "http://server:80/"}},
         {Granted}},
        {"ShowingAPageOfTheOriginGrantsAgain",
         {{AddressChange, "http://server/room/12345#x"}},
         {Granted}},
        {"GoingToAnotherHostGrantsNothing", {{BeforeBrowse, "http://elsewhere/room/12345"}}, {}},
        {"GoingToAnotherPortGrantsNothing", {{BeforeBrowse, "http://server:8080/room/12345"}}, {}},
        {"GoingToAnotherSchemeGrantsNothing", {{BeforeBrowse, "https://server/room/12345"}}, {}},
        {"ShowingAnotherOriginWithdrawsTheGrant",
         {{AddressChange, "http://elsewhere/"}},
         {Withdrawn}},
        {"NoAddressYetChangesNothing", {{AddressChange, ""}}, {}},
        {"LeavingAndComingBackGrantsAgainBeforeTheReturnShows",
         {{BeforeBrowse, "http://sign-in/"},
          {AddressChange, "http://sign-in/"},
          {BeforeBrowse, "http://sign-in/done"},
          {BeforeBrowse, "http://server/room/12345?u=7&token=1"},
          {AddressChange, "http://server/room/12345?u=7&token=1"}},
         {Withdrawn, Granted, Granted}},
    },
    [](const TMediaAccessRow& row) {
      TFormWorld w;
      w.Open(WebAddress);
      // The opening grant is cleared, so Expected lists only what the steps caused.
      w.Engine.MediaAccess.clear();
      TChromium* browser = w.Form.ChromiumWindow1->ChromiumBrowser();
      for (const TStep& step : row.Steps) {
        const auto& event =
            step.Event == BeforeBrowse ? browser->OnBeforeBrowse : browser->OnAddressChange;
        // ASSERT ends the row if the form set no handler for this event, instead of calling an
        // empty function.
        ASSERT_TRUE(event);
        event(browser, QString::fromUtf8(step.Url));
      }
      EXPECT_EQ(w.Engine.MediaAccess, row.Expected);
    });

}  // namespace

namespace {

// Copying from script: allowed while the main frame shows argument 1's origin, and only then.
struct TClipboardRow {
  // TClipboardRow is the addresses the main frame shows, in turn, and the script-copy permission
  // expected to be recorded after each.
  const char* Name;
  QStringList Shown;
  QList<bool> Expected;
};

// One entry is recorded per shown address. The same origin, even written with :80, allows; another
// host or another scheme refuses; and a return to the origin allows again.
const bool ClipboardTable = RegisterTable<TClipboardRow>(
    "FormClipboard", __FILE__, __LINE__,
    {
        {"AllowedForThePageOfArgument1sOrigin", Strings("http://server/room/12345?u=7"), {true}},
        {"AllowedForAnotherPageOfThatOrigin", Strings("http://server:80/other"), {true}},
        {"RefusedForAnotherOrigin", Strings("http://elsewhere/room/12345?u=7"), {false}},
        {"RefusedWhileAwayAndAllowedAgainOnTheReturn",
         Strings("http://server/", "https://server/", "http://server/back"),
         {true, false, true}},
    },
    [](const TClipboardRow& row) {
      TFormWorld w;
      w.Open(WebAddress);
      // Opening alone records nothing, so the decision is taken only when an address is shown.
      EXPECT_EQ(w.Engine.ClipboardWrite, QList<bool>()) << "nothing before a document shows";
      TChromium* browser = w.Form.ChromiumWindow1->ChromiumBrowser();
      for (const QString& url : row.Shown) browser->OnAddressChange(browser, url);
      EXPECT_EQ(w.Engine.ClipboardWrite, row.Expected);
    });

}  // namespace

namespace {

// Keeping the screen awake: from whatever the engine granted, and from what the program's own
// page says it took where the engine grants without asking; never from another site's say.
struct TScreenSaverRow {
  // Origin is who started the capture, and ByPage marks a capture the page reported itself rather
  // than one the engine granted.
  const char* Name;
  const char* Origin;
  bool ByPage;
  const char* Shown;  // what the main frame shows meanwhile
  bool Closing;
  int Expected;  // inhibitions asked for
};

// An engine grant inhibits whatever the origin, even another site's frame. The page's own report
// inhibits only when its origin is argument 1's origin (port included) and the main frame shows
// that origin. Nothing inhibits once close() has begun.
const bool ScreenSaverTable = RegisterTable<TScreenSaverRow>(
    "FormScreenSaver", __FILE__, __LINE__,
    {
        {"AGrantToThePageInhibits", "http://server", false, "http://server/room/12345?u=7", false,
         1},
        {"AGrantToAFrameOfAnotherSiteInhibits", "http://elsewhere", false,
         "http://server/room/12345?u=7", false, 1},
        {"ThePagesOwnSayInhibits", "http://server", true, "http://server/room/12345?u=7", false, 1},
        {"AFrameOfAnotherSiteSayingItInhibitsNothing", "http://elsewhere", true,
         "http://server/room/12345?u=7", false, 0},
        {"AnotherPortSayingItInhibitsNothing", "http://server:8080", true,
         "http://server/room/12345?u=7", false, 0},
        {"TheOriginsSayWhileAnotherSiteShowsInhibitsNothing", "http://server", true,
         "http://elsewhere/", false, 0},
        {"NothingOnceTheCloseHasBegun", "http://server", false, "http://server/room/12345?u=7",
         true, 0},
    },
    [](const TScreenSaverRow& row) {
      TFormWorld w;
      w.Open(WebAddress);
      // The shown address is set after Open, so the form sees only the row's value when the
      // capture arrives.
      w.Engine.DocumentUrl = QString::fromUtf8(row.Shown);
      // close() runs before the capture event, so the closing state is already in effect when it
      // arrives.
      if (row.Closing) w.Form.close();
      TChromium* browser = w.Form.ChromiumWindow1->ChromiumBrowser();
      ASSERT_TRUE(browser->OnMediaCaptureStarted);
      browser->OnMediaCaptureStarted(browser, {QString::fromUtf8(row.Origin), row.ByPage});
      EXPECT_EQ(w.Engine.InhibitScreenSaverCalls, row.Expected);
    });

}  // namespace
