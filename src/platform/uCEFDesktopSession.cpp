#include "uCEFDesktopSession.h"

#include <dlfcn.h>

#include <QByteArrayView>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <QWebEngineProfile>

namespace {

bool EnvironmentNamesAProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                           "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  return false;
}

bool WaylandSession() {
  return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// An engine built with the capturer that works there (the desktop portal's screen cast over
// PipeWire) names the portal's interface; Debian's Qt WebEngine does not.
bool EngineHasPortalCapturer() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&QWebEngineProfile::defaultProfile), &info) ||
      !info.dli_fname)
    return false;
  QFile library(QFile::decodeName(info.dli_fname));
  if (!library.open(QIODevice::ReadOnly)) return false;
  const uchar* data = library.map(0, library.size());
  if (!data) return false;
  const QByteArrayView bytes(data, library.size());
  return bytes.contains(QByteArrayView("org.freedesktop.portal.ScreenCast"));
}

}  // namespace

QStringList DesktopProxySwitches() {
  if (EnvironmentNamesAProxy()) return {};
  // Qt asks libproxy, which reads the desktop's setting (GNOME's org.gnome.system.proxy); the
  // engine itself reads only the environment. One proxy per scheme, as the setting has them;
  // the engine goes straight to loopback by itself.
  QStringList rules;
  for (const char* scheme : {"http", "https"}) {
    const QUrl probe(QStringLiteral("%1://www.debian.org/").arg(QLatin1String(scheme)));
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(probe));
    if (proxies.isEmpty() || proxies.first().hostName().isEmpty()) continue;
    const QNetworkProxy& proxy = proxies.first();
    const QString address = QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
    if (proxy.type() == QNetworkProxy::HttpProxy)
      rules << QLatin1String(scheme) + u'=' + address;
    else if (proxy.type() == QNetworkProxy::Socks5Proxy)
      rules << QLatin1String(scheme) + QStringLiteral("=socks5://") + address;
  }
  if (rules.isEmpty()) return {};
  return {QStringLiteral("--proxy-server=") + rules.join(u';')};
}

bool ScreenCaptureAvailable() {
  // Asked for when a page first wants to share, and the engine does not change meanwhile.
  static const bool available = !WaylandSession() || EngineHasPortalCapturer();
  return available;
}
