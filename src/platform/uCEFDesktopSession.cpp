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

// The engine's library names the PipeWire capturer's feature only when it is built with it.
bool EngineHasPipeWireCapturer() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&QWebEngineProfile::defaultProfile), &info) ||
      !info.dli_fname)
    return false;
  QFile library(QFile::decodeName(info.dli_fname));
  if (!library.open(QIODevice::ReadOnly)) return false;
  const uchar* data = library.map(0, library.size());
  if (!data) return false;
  const QByteArrayView bytes(data, library.size());
  return bytes.contains(QByteArrayView("WebRTCPipeWireCapturer"));
}

}  // namespace

void UseDesktopProxy() {
  if (EnvironmentNamesAProxy()) return;
  // Qt asks libproxy, which reads the desktop's setting (GNOME's org.gnome.system.proxy). The
  // engine takes one proxy for every address; it goes straight to loopback by itself.
  const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(
      QNetworkProxyQuery(QUrl(QStringLiteral("https://www.debian.org/"))));
  for (const QNetworkProxy& proxy : proxies) {
    if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy) {
      QNetworkProxy::setApplicationProxy(proxy);
      return;
    }
    if (proxy.type() == QNetworkProxy::NoProxy) return;
  }
}

bool ScreenCaptureAvailable() {
  // Asked for when a page first wants to share, and the engine does not change meanwhile.
  static const bool available = !WaylandSession() || EngineHasPipeWireCapturer();
  return available;
}
