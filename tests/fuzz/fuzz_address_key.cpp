// AddressKey picks the right part of any text, and Trim settles after one pass.

#include "FuzzText.h"
#include "uAddressKey.h"

namespace {

// Written apart from the code under test, with plain loops over code units.
QString ReferenceKey(const QString& text) {
  qsizetype start = 0;  // just after the last '/', or the start when there is none
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'/') start = i + 1;
  qsizetype question = -1;
  for (qsizetype i = 0; i < text.size() && question < 0; ++i)
    if (text[i] == u'?') question = i;
  if (question <= start) return {};
  QString key;
  for (qsizetype i = start; i < question; ++i) key += text[i];
  return key;
}

void CheckTrim(const QString& s) {
  const QString t = Trim(s);
  if (Trim(t) != t) {
    PrintUnits("text", s);
    Fail("Trim is not idempotent");
  }
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s[begin].unicode() <= 32) ++begin;
  while (end > begin && s[end - 1].unicode() <= 32) --end;
  if (t != s.mid(begin, end - begin)) {
    PrintUnits("text", s);
    PrintUnits("trimmed", t);
    Fail("Trim removed the wrong characters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = TextFromBytes(data, size);
  const QString key = AddressKey(text);
  const QString expected = ReferenceKey(text);
  if (key != expected) {
    PrintUnits("address", text);
    PrintUnits("key", key);
    PrintUnits("expected", expected);
    Fail("AddressKey differs from the reference");
  }
  CheckTrim(text);
  CheckTrim(key);
  return 0;
}
