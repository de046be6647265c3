// ExitScript always yields one call, quitRTC(X,true), whose X is the key pasted as it is
// (plain numbers only) or a string literal that decodes back to the key.

#include <optional>

#include "FuzzText.h"
#include "uAddressKey.h"

namespace {

const QString Head = QStringLiteral("quitRTC(");
const QString Tail = QStringLiteral(",true)");

// Plain: a decimal number that the page reads back exactly, with no leading zero but for 0.
bool IsPlainKey(const QString& key) {
  if (key.isEmpty() || key.size() > 15) return false;
  if (key.size() > 1 && key[0] == u'0') return false;
  for (const QChar c : key)
    if (c.unicode() < u'0' || c.unicode() > u'9') return false;
  return true;
}

int HexValue(char16_t u) {
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Accepts only "..." with \\, \" and \uXXXX escapes and nothing raw that would end the literal,
// break the script, or not survive UTF-8; returns the decoded text.
std::optional<QString> DecodeLiteral(const QString& x, const char*& why) {
  if (x.size() < 2 || x.front() != u'"' || x.back() != u'"') {
    why = "not enclosed in double quotes";
    return std::nullopt;
  }
  const qsizetype last = x.size() - 2;  // last unit inside the quotes
  QString out;
  for (qsizetype i = 1; i <= last; ++i) {
    const QChar c = x[i];
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029) {
      why = "raw line terminator";
      return std::nullopt;
    }
    if (u < 0x20) {
      why = "raw control character";
      return std::nullopt;
    }
    if (u == u'"') {
      why = "unescaped double quote";
      return std::nullopt;
    }
    if (c.isHighSurrogate() && !(i < last && x[i + 1].isLowSurrogate())) {
      why = "raw lone high surrogate";
      return std::nullopt;
    }
    if (c.isLowSurrogate() && !(i > 1 && x[i - 1].isHighSurrogate())) {
      why = "raw lone low surrogate";
      return std::nullopt;
    }
    if (u != u'\\') {
      out += c;
      continue;
    }
    if (i == last) {
      why = "backslash escapes the closing quote";
      return std::nullopt;
    }
    const char16_t n = x[i + 1].unicode();
    if (n == u'\\' || n == u'"') {
      out += QChar(n);
      i += 1;
    } else if (n == u'u') {
      if (i + 5 > last) {
        why = "short \\u escape";
        return std::nullopt;
      }
      int value = 0;
      for (qsizetype k = i + 2; k <= i + 5; ++k) {
        const int h = HexValue(x[k].unicode());
        if (h < 0) {
          why = "bad hex digit in \\u escape";
          return std::nullopt;
        }
        value = value * 16 + h;
      }
      out += QChar(char16_t(value));
      i += 5;
    } else {
      why = "escape other than \\\\, \\\" or \\u";
      return std::nullopt;
    }
  }
  return out;
}

[[noreturn]] void FailWith(const char* what, const QString& key, const QString& script) {
  PrintUnits("key", key);
  PrintUnits("script", script);
  Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString key = TextFromBytes(data, size);
  const QString script = ExitScript(key);
  if (script.size() < Head.size() + Tail.size() || !script.startsWith(Head) ||
      !script.endsWith(Tail))
    FailWith("not of the form quitRTC(...,true)", key, script);
  const QString x = script.mid(Head.size(), script.size() - Head.size() - Tail.size());
  if (IsPlainKey(key)) {
    if (x != key) FailWith("plain key not pasted unchanged", key, script);
    return 0;
  }
  const char* why = "";
  const auto decoded = DecodeLiteral(x, why);
  if (!decoded) FailWith(why, key, script);
  if (*decoded != key) {
    PrintUnits("decoded", *decoded);
    FailWith("literal does not decode to the key", key, script);
  }
  return 0;
}
