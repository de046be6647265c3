// What the form lets pages open besides their own frame: popups of its own, the user's links in
// the user's browser, nothing for another site.

#include <QLineEdit>

#include "uCEFNewWindow.h"
#include "uFormWorld.h"
#include "uTestSupport.h"

namespace {

// MeetAddress is argument 1, OwnPage is the same origin with a fragment, OtherSite is another
// origin shown in the main frame, and Elsewhere is the target of every request.
const QString MeetAddress = QStringLiteral("https://meet.test/room/12345?u=1");
const QString OwnPage = QStringLiteral("https://meet.test/room/12345?u=1#joined");
const QString OtherSite = QStringLiteral("https://other.test/page");
const QString Elsewhere = QStringLiteral("https://docs.test/shared");

enum TShown { Own, Other };
// The frame the user last pressed a button or a key in.
enum TActivated { OwnFrame, OtherFrame, NoFrame };
// Popup means the request's open callback ran, Desktop means the address went to the user's
// browser (DesktopUrls), and Refused means neither happened.
enum TOutcome { Refused, Popup, Desktop };

// ---- New windows ----

struct TWindowRow {
  const char* Name;
  TCefWindowKind Kind;
  bool Gesture;
  bool FromPopup;
  TShown Shown;
  TActivated Activated;
  // PopupsOpen is how many popups the fake reports as already open when the request arrives.
  int PopupsOpen;
  TOutcome Outcome;
};

constexpr auto PopupKind = TCefWindowKind::Popup;
constexpr auto TabKind = TCefWindowKind::Tab;

// Nothing opens without a gesture. A popup opens only while the own page shows, the last pressed
// frame is the own origin and fewer than five are open (4 opens, 5 is refused). A request from a
// popup skips the shown-page and frame checks but not the limit. A tab passes the same checks and
// goes to the desktop instead.
const bool WindowTable = RegisterTable<TWindowRow>(
    "FormNewWindow", __FILE__, __LINE__,
    {
        {"APopupOfTheOwnPageOpensOnTheUsersClick", PopupKind, true, false, Own, OwnFrame, 0, Popup},
        {"APopupWithoutTheUsersGestureDoesNotOpen", PopupKind, false, false, Own, OwnFrame, 0,
         Refused},
        {"APopupOfAnotherSiteShownInTheWindowDoesNotOpen", PopupKind, true, false, Other, OwnFrame,
         0, Refused},
        {"APopupOfAPopupOpens", PopupKind, true, true, Other, OwnFrame, 1, Popup},
        {"TheFifthPopupOpens", PopupKind, true, false, Own, OwnFrame, 4, Popup},
        {"NoSixthPopupOpens", PopupKind, true, false, Own, OwnFrame, 5, Refused},
        {"NoSixthPopupOpensFromAPopup", PopupKind, true, true, Own, OwnFrame, 5, Refused},
        {"APopupOfAFrameOfAnotherSiteDoesNotOpen", PopupKind, true, false, Own, OtherFrame, 0,
         Refused},
        {"APopupBeforeTheUserPressedAnythingDoesNotOpen", PopupKind, true, false, Own, NoFrame, 0,
         Refused},
        {"APopupOfAPopupOpensWhateverFrameTheUserPressedLast", PopupKind, true, true, Own,
         OtherFrame, 1, Popup},
        {"ATabOfAFrameOfAnotherSiteGoesNowhere", TabKind, true, false, Own, OtherFrame, 0, Refused},
        {"ATabOfTheOwnPageGoesToTheUsersBrowser", TabKind, true, false, Own, OwnFrame, 0, Desktop},
        {"ATabOfAPopupGoesToTheUsersBrowser", TabKind, true, true, Other, OwnFrame, 1, Desktop},
        {"ATabWithoutTheUsersGestureGoesNowhere", TabKind, false, false, Own, OwnFrame, 0, Refused},
        {"ATabOfAnotherSiteShownInTheWindowGoesNowhere", TabKind, true, false, Other, OwnFrame, 0,
         Refused},
    },
    [](const TWindowRow& row) {
      TFormWorld w;
      w.Open(MeetAddress);
      // Set after Open, so the checks see the row's shown page rather than the one Open set.
      w.Engine.DocumentUrl = row.Shown == Own ? OwnPage : OtherSite;
      w.Engine.PopupCount = row.PopupsOpen;
      bool opened = false;
      // The array is indexed by TActivated, so its order must match the enum: own origin, another
      // origin, and an empty string for no frame pressed yet.
      const QString activated[] = {QStringLiteral("https://meet.test"),
                                   QStringLiteral("https://ads.test"), QString()};
      const TCefNewWindowRequest request(Elsewhere, row.Kind, row.Gesture, row.FromPopup,
                                         activated[row.Activated], [&opened] { opened = true; });
      w.Form.ChromiumNewWindowRequested(w.Form.ChromiumWindow1->ChromiumBrowser(), request);
      // Every request must be answered, whatever the outcome.
      EXPECT_TRUE(request.Answered());
      EXPECT_EQ(opened, row.Outcome == Popup);
      // A desktop outcome hands over exactly the requested address, once.
      EXPECT_EQ(w.Engine.DesktopUrls, row.Outcome == Desktop ? Strings(Elsewhere) : Strings());
    });

TEST(FormNewWindow, OpensNothingOnceTheWindowIsClosing) {
  TFormWorld w;
  w.Open(MeetAddress);
  // close() returns false because the form refuses the first close event, yet from then on it
  // counts as closing, so neither kind of window opens.
  ASSERT_FALSE(w.Form.close());
  for (const auto kind : {PopupKind, TabKind}) {
    bool opened = false;
    const TCefNewWindowRequest request(Elsewhere, kind, true, false,
                                       QStringLiteral("https://meet.test"),
                                       [&opened] { opened = true; });
    w.Form.ChromiumNewWindowRequested(w.Form.ChromiumWindow1->ChromiumBrowser(), request);
    EXPECT_FALSE(opened);
  }
  EXPECT_EQ(w.Engine.DesktopUrls, Strings());
}

// ---- Navigations ----

struct TBrowseRow {
  const char* Name;
  const char* Url;
  bool MainFrame;
  bool UserLink;
  bool External;
  TShown Shown;
  // Cancel is what the form set; external requests are never cancelled by the form itself.
  bool Cancel;  // what the form answered (an external one is cancelled by the layer)
  bool ToTheDesktop;
};

// The form cancels only a user's link in the main frame of the own page toward another site, and
// sends that link to the desktop. Links within the site, blob and data links, and script
// navigations stay, and on another site's page even user links stay. External schemes go to the
// desktop only from the own page's main frame, clicked or scripted.
const bool BrowseTable = RegisterTable<TBrowseRow>(
    "FormNavigationRequested", __FILE__, __LINE__,
    {
        {"TheUsersLinkToAnotherSiteGoesToTheUsersBrowser", "https://docs.test/shared", true, true,
         false, Own, true, true},
        {"TheUsersLinkWithinTheOwnSiteStays", "https://meet.test/room/other", true, true, false,
         Own, false, false},
        {"TheUsersLinkToABlobOfTheOwnPageStays", "blob:https://meet.test/1f2e", true, true, false,
         Own, false, false},
        {"TheUsersLinkToADataAddressStays", "data:text/plain,hello", true, true, false, Own, false,
         false},
        {"AScriptsNavigationToAnotherSiteStays", "https://idp.test/login", true, false, false, Own,
         false, false},
        {"TheUsersLinkOnAnotherSiteStays", "https://docs.test/shared", true, true, false, Other,
         false, false},
        {"TheUsersMailtoLinkGoesToTheDesktop", "mailto:someone@example.com", true, true, true, Own,
         false, true},
        {"AMailtoOfTheOwnPagesScriptOnAClickGoesToTheDesktop", "mailto:someone@example.com", true,
         false, true, Own, false, true},
        {"AMailtoInAFrameGoesNowhere", "mailto:someone@example.com", false, true, true, Own, false,
         false},
        {"AMailtoOfAnotherSiteGoesNowhere", "mailto:someone@example.com", true, true, true, Other,
         false, false},
        {"ACustomSchemeIsHandedOverToBeRefused", "x-app://run?arg=--evil", true, true, true, Own,
         false, true},
    },
    [](const TBrowseRow& row) {
      TFormWorld w;
      w.Open(MeetAddress);
      w.Engine.DocumentUrl = row.Shown == Own ? OwnPage : OtherSite;
      TCefNavigation navigation;
      navigation.Url = QString::fromUtf8(row.Url);
      navigation.MainFrame = row.MainFrame;
      navigation.UserLink = row.UserLink;
      navigation.External = row.External;
      // cancel starts false, so a row expecting false also catches a form that wrongly sets it.
      bool cancel = false;
      w.Form.ChromiumNavigationRequested(w.Form.ChromiumWindow1->ChromiumBrowser(), navigation,
                                         cancel);
      EXPECT_EQ(cancel, row.Cancel);
      EXPECT_EQ(w.Engine.DesktopUrls, row.ToTheDesktop ? Strings(row.Url) : Strings());
    });

// ---- Closing ----

TEST(FormClose, ClosesThePopupsBeforeTheExitScriptIsQueued) {
  TFormWorld w;
  w.Open(MeetAddress);
  ASSERT_FALSE(w.Form.close());
  // The first close asks the engine once to close the popups and queues exactly one script.
  EXPECT_EQ(w.Engine.ClosePopupsCalls, QList<int>{0});
  EXPECT_EQ(w.Engine.Scripts.size(), 1);
  // A second close while the first is pending adds no second request to close the popups.
  ASSERT_FALSE(w.Form.close());
  EXPECT_EQ(w.Engine.ClosePopupsCalls, QList<int>{0});
}

}  // namespace
