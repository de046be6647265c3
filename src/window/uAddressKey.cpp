#include "uAddressKey.h"

#include "uCEFJavaScript.h"

#include <algorithm>

namespace {

bool IsIdentifierChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'_' || u == u'$';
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
  const QString trimmed = Trim(key);
  const bool plain =
      !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), IsIdentifierChar);
  return QStringLiteral("quitRTC(") + (plain ? key : JavaScriptStringLiteral(key)) +
         QStringLiteral(",true)");
}

bool CloseRequestNamesKey(const QString& argument, const QString& key) {
  const QString a = Trim(argument);
  if (a.isEmpty() || key.isEmpty() || a.size() != key.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i].unicode()) != FoldAscii(key[i].unicode())) return false;
  }
  return true;
}
