// Which addresses may reach the desktop, which the engine shows itself, and which navigations
// follow a user's link click.

#include "uCEFDesktopUrl.h"

#include "uCEFLinkClicks.h"
#include "uTestSupport.h"

namespace {

// Each address, with what the two checks are expected to return for it.
struct TUrlRow {
  const char* Name;
  const char* Url;
  bool Desktop;  // DesktopMayOpen
  bool Engine;   // EngineShowsScheme
};

// Among these rows, scheme matching ignores case. The desktop accepts only http or https with a
// host, and mailto with an address. The engine shows http, https, file, javascript, data, blob and
// about itself. qrc, smb, ftp, tel, a custom scheme, a bare host and the empty text pass neither
// check.
const bool UrlTable = RegisterTable<TUrlRow>(
    "DesktopUrl", __FILE__, __LINE__,
    {
        {"Https", "https://example.com/x?y=1", true, true},
        {"HttpInCapitals", "HTTP://EXAMPLE.COM/", true, true},
        {"HttpWithoutAHost", "http:///path", false, true},
        {"Mailto", "mailto:someone@example.com?subject=hi", true, false},
        {"MailtoWithoutAnAddress", "mailto:", false, false},
        {"CustomScheme", "x-app://run?arg=--evil", false, false},
        {"Smb", "smb://host/share", false, false},
        {"File", "file:///etc/passwd", false, true},
        {"ProgramResource", "qrc:/platform/cefRendererBridge.js", false, false},
        {"Javascript", "javascript:alert(1)", false, true},
        {"Data", "data:text/html,x", false, true},
        {"Blob", "blob:https://example.com/1", false, true},
        {"AboutBlank", "about:blank", false, true},
        {"Ftp", "ftp://example.com/", false, false},
        {"Tel", "tel:+1234", false, false},
        {"NoScheme", "example.com", false, false},
        {"Empty", "", false, false},
    },
    [](const TUrlRow& row) {
      // Both checks get the same QUrl parsed from the UTF-8 text, so the scheme-less and empty
      // rows test what QUrl makes of that text.
      const QUrl url(QString::fromUtf8(row.Url));
      EXPECT_EQ(DesktopMayOpen(url), row.Desktop);
      EXPECT_EQ(EngineShowsScheme(url), row.Engine);
    });

struct TClickRow {
  const char* Name;
  const char* Clicked;  // nullptr: no click
  qint64 ClickedAt;
  const char* Navigated;
  qint64 NavigatedAt;
  QList<bool> Taken;  // Take() called as many times
};

// Times are in milliseconds. A navigation to the same address 10 ms after the click is followed.
// One at 3001 (2001 ms after the click) or at 999 (before it) is not. A fragment on the clicked
// link does not stop the match, and a followed click is used up.
const bool ClickTable = RegisterTable<TClickRow>(
    "LinkClicks", __FILE__, __LINE__,
    {
        {"ANavigationRightAfterTheClickFollowsIt",
         "https://a.test/x",
         1000,
         "https://a.test/x",
         1010,
         {true}},
        {"AClickCountsOnce", "https://a.test/x", 1000, "https://a.test/x", 1010, {true, false}},
        {"WithoutAClickNothingFollowsOne", nullptr, 0, "https://a.test/x", 1010, {false}},
        {"AnotherAddressIsNotTheLinks",
         "https://a.test/x",
         1000,
         "https://b.test/x",
         1010,
         {false}},
        {"AFragmentIsTheSameAddress",
         "https://a.test/x#top",
         1000,
         "https://a.test/x",
         1010,
         {true}},
        {"ALaterNavigationIsAScripts", "https://a.test/x", 1000, "https://a.test/x", 3001, {false}},
        {"ANavigationBeforeTheClickIsNotIt",
         "https://a.test/x",
         1000,
         "https://a.test/x",
         999,
         {false}},
    },
    [](const TClickRow& row) {
      TLinkClicks clicks;
      // Rows without a click leave the TLinkClicks untouched, so Take has nothing to match.
      if (row.Clicked) clicks.Clicked(QString::fromUtf8(row.Clicked), row.ClickedAt);
      QList<bool> taken;
      // Take runs once per expected answer with the same navigation, so a second entry shows
      // whether the first call used the click up.
      for (int i = 0; i < row.Taken.size(); ++i)
        taken << clicks.Take(QUrl(QString::fromUtf8(row.Navigated)), row.NavigatedAt);
      EXPECT_EQ(taken, row.Taken);
    });

TEST(LinkClicks, TakesInOnlyTheLinkScriptsMessages) {
  TLinkClicks clicks;
  auto click = TCefProcessMessageRef::New(TLinkClicks::MessageName);
  click.ArgumentList().SetString(0, QStringLiteral("https://a.test/x"));
  auto activation = TCefProcessMessageRef::New(TLinkClicks::ActivationName);
  activation.ArgumentList().SetString(0, QStringLiteral("https://a.test"));
  // Receive refuses a message named neither as a click nor as an activation, and that refusal
  // records no origin.
  EXPECT_FALSE(
      clicks.Receive(TCefProcessMessageRef::New(QStringLiteral("lv_vido_close_message")), 1000));
  EXPECT_EQ(clicks.ActivatedOrigin(), QString());
  EXPECT_TRUE(clicks.Receive(activation, 1000));
  EXPECT_TRUE(clicks.Receive(click, 1000));
  EXPECT_EQ(clicks.ActivatedOrigin(), QStringLiteral("https://a.test"));
  EXPECT_TRUE(clicks.Take(QUrl(QStringLiteral("https://a.test/x")), 1001));
}

}  // namespace
