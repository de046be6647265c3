/*
 * Builds the quoted literal one character at a time, escaping only what would end or corrupt it.
 */
#include "uCEFJavaScript.h"

QString JavaScriptStringLiteral(const QString& s) {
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
