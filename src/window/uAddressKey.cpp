#include "uAddressKey.h"

#include <algorithm>

namespace {

bool IsIdentifierChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
         u == u'_' || u == u'$';
}

char16_t FoldAscii(char16_t u) { return (u >= u'a' && u <= u'z') ? u - (u'a' - u'A') : u; }

QString StringLiteral(const QString& s) {
  QString out = QStringLiteral("\"");
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    const char16_t u = c.unicode();
    const bool pairedSurrogate =
        (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ||
        (c.isLowSurrogate() && i > 0 && s[i - 1].isHighSurrogate());
    if (u == u'"' || u == u'\\') {
      out += u'\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 ||
               (c.isSurrogate() && !pairedSurrogate)) {
      // Line terminators would end the literal; a lone surrogate would not survive UTF-8.
      out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + u'"';
}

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
  return QStringLiteral("quitRTC(") + (plain ? key : StringLiteral(key)) + QStringLiteral(",true)");
}

bool CloseRequestNamesKey(const QString& argument, const QString& key) {
  const QString a = Trim(argument);
  if (a.isEmpty() || key.isEmpty() || a.size() != key.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i].unicode()) != FoldAscii(key[i].unicode())) return false;
  }
  return true;
}
