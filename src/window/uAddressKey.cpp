#include "uAddressKey.h"

#include "uCEFJavaScript.h"

#include <QUrl>
#include <algorithm>

namespace {

bool IsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Digits only, no leading zero but for 0 itself, and few enough to be a number exactly.
bool IsPlainNumber(const QString& s) {
  if (s.isEmpty() || s.size() > 15 || (s.size() > 1 && s[0] == u'0')) return false;
  return std::all_of(s.begin(), s.end(), IsDigit);
}

int DefaultPort(const QString& scheme) {
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("ws")) return 80;
  if (scheme == QStringLiteral("https") || scheme == QStringLiteral("wss")) return 443;
  return -1;
}

char16_t FoldAscii(char16_t u) { return (u >= u'a' && u <= u'z') ? u - (u'a' - u'A') : u; }

}  // namespace

QString Trim(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s[begin].unicode() <= 32) ++begin;
  while (end > begin && s[end - 1].unicode() <= 32) --end;
  return s.mid(begin, end - begin);
}

QString AddressKey(const QString& address) {
  if (Trim(address).isEmpty()) return {};
  // 1-based positions, 0 when absent.
  const qsizetype a = address.lastIndexOf(u'/') + 1;
  const qsizetype b = address.indexOf(u'?') + 1;
  const qsizetype count = b - a - 1;
  return count > 0 ? address.mid(a, count) : QString();
}

QString ExitScript(const QString& key) {
  return QStringLiteral("quitRTC(") + (IsPlainNumber(key) ? key : JavaScriptStringLiteral(key)) +
         QStringLiteral(",true)");
}

QString AddressOrigin(const QString& address) {
  const QUrl url(address);
  if (!url.isValid()) return {};
  // QUrl gives scheme and host in lower case, the host in ASCII form when fully encoded.
  const QString scheme = url.scheme();
  if (scheme == QStringLiteral("file")) return QStringLiteral("file://");
  const QString host = url.host(QUrl::FullyEncoded);
  if (scheme.isEmpty() || host.isEmpty()) return {};
  QString origin =
      scheme + QStringLiteral("://") + (host.contains(u':') ? u'[' + host + u']' : host);
  const int port = url.port();
  if (port != -1 && port != DefaultPort(scheme)) origin += u':' + QString::number(port);
  return origin;
}

QString ExitScript(const QString& key, const QString& address) {
  const QString origin = AddressOrigin(address);
  if (origin.isEmpty()) return {};
  // The engine runs a queued script in whatever document the main frame shows by then, which may
  // be another site's. A page cannot change what `location.origin` reads.
  return QStringLiteral("if(location.origin===") + JavaScriptStringLiteral(origin) +
         QStringLiteral(")") + ExitScript(key);
}

bool SameOrigin(const QString& a, const QString& b) {
  const QUrl x(a), y(b);
  if (!x.isValid() || !y.isValid() || x.scheme().isEmpty()) return false;
  // QUrl gives scheme and host in lower case.
  return x.scheme() == y.scheme() && x.host() == y.host() &&
         x.port(DefaultPort(x.scheme())) == y.port(DefaultPort(y.scheme()));
}

bool CloseRequestNamesKey(const QString& argument, const QString& key) {
  const QString a = Trim(argument);
  if (a.isEmpty() || key.isEmpty() || a.size() != key.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i].unicode()) != FoldAscii(key[i].unicode())) return false;
  }
  return true;
}
