#include "uCEFStoreFlush.h"

#include <QEventLoop>
#include <QNetworkCookie>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

// The engine closes a profile's network context, and with it the cookie store, on a network
// thread of its own, and its shutdown does not wait for that thread: the store writes its
// cookies in batches (the last half minute's at its close), so on a busy machine the process
// could end before the close came, and cookies a page had just set were gone at the next start.
void DeleteProfileAndFlush(QWebEngineProfile* profile, int boundMs) {
  delete profile;
  // A round trip through that thread, asked after the close: a cookie set in a profile of its
  // own, kept in memory only, comes back once the thread has done what it had before. Clearing
  // the (empty) cache makes the engine start that profile's network context, without which the
  // cookie would wait for a page.
  QWebEngineProfile probe;
  QEventLoop loop;
  int awaited = 1;
  const auto answered = [&] {
    if (--awaited == 0) loop.quit();
  };
  QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
  QObject::connect(probe.cookieStore(), &QWebEngineCookieStore::cookieAdded, &loop, answered);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  // Qt 6.7 reports the clearing done; the profile must not go while it is under way (the
  // engine's clearing then used the deleted profile, and the process crashed).
  ++awaited;
  QObject::connect(&probe, &QWebEngineProfile::clearHttpCacheCompleted, &loop, answered);
#endif
  probe.clearHttpCache();
  probe.cookieStore()->setCookie(QNetworkCookie("lunvar-flush", "1"),
                                 QUrl(QStringLiteral("http://localhost/")));
  loop.exec();
}
