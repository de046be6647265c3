// CloseRequestNamesKey agrees with a reference written apart from it; process messages decode
// any text without harm, and what is encoded decodes to the same message.

#include "FuzzText.h"
#include "uAddressKey.h"
#include "uCEFProcessMessage.h"

namespace {

// Same shape as the tags the program makes at run time.
const QString Tag = QStringLiteral("lv0123456789abcdef0123456789abcdef:");

char16_t LowerAscii(char16_t u) { return (u >= u'A' && u <= u'Z') ? u + (u'a' - u'A') : u; }

bool ReferenceNamesKey(const QString& argument, const QString& key) {
  qsizetype begin = 0;
  qsizetype end = argument.size();
  while (begin < end && argument[begin].unicode() <= 32) ++begin;
  while (end > begin && argument[end - 1].unicode() <= 32) --end;
  const qsizetype length = end - begin;
  if (length == 0 || key.isEmpty() || length != key.size()) return false;
  for (qsizetype i = 0; i < length; ++i)
    if (LowerAscii(argument[begin + i].unicode()) != LowerAscii(key[i].unicode())) return false;
  return true;
}

void CheckNamesKey(const QString& argument, const QString& key) {
  const bool got = CloseRequestNamesKey(argument, key);
  if (got != ReferenceNamesKey(argument, key)) {
    PrintUnits("argument", argument);
    PrintUnits("key", key);
    Fail(got ? "CloseRequestNamesKey accepts what the reference refuses"
             : "CloseRequestNamesKey refuses what the reference accepts");
  }
}

// Keys that should match: the trimmed argument with ASCII letters swapped in case; and one
// that should not: every letter outside ASCII put in the other case by Unicode rules.
void CheckDerivedKeys(const QString& argument) {
  const QString trimmed = Trim(argument);
  QString swapped = trimmed;
  QString unicodeSwapped = trimmed;
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const char16_t u = trimmed[i].unicode();
    if (u >= u'a' && u <= u'z') swapped[i] = QChar(char16_t(u - 32));
    if (u >= u'A' && u <= u'Z') swapped[i] = QChar(char16_t(u + 32));
    if (u >= 0x80 && !trimmed[i].isSurrogate()) {
      const QChar c = trimmed[i];
      unicodeSwapped[i] = c.isUpper() ? c.toLower() : c.toUpper();
    }
  }
  CheckNamesKey(argument, swapped);
  CheckNamesKey(argument, unicodeSwapped);
  if (!trimmed.isEmpty() && !CloseRequestNamesKey(argument, swapped)) {
    PrintUnits("argument", argument);
    Fail("the argument does not name itself with ASCII case swapped");
  }
}

void CheckDecodeAnything(const QString& text) {
  const auto decoded = DecodeProcessMessage(text, Tag);
  if (!decoded) return;
  const auto* message = &decoded->Message;
  // Lengths may carry leading zeros, so compare messages rather than texts.
  const auto reencoded =
      DecodeProcessMessage(EncodeProcessMessage(decoded->Frame, *message, Tag), Tag);
  const auto* again = reencoded ? &reencoded->Message : nullptr;
  if (!again || reencoded->Frame.GetOrigin() != decoded->Frame.GetOrigin() ||
      reencoded->Frame.IsMain() != decoded->Frame.IsMain() || again->Name() != message->Name() ||
      again->ArgumentList().GetSize() != message->ArgumentList().GetSize()) {
    PrintUnits("text", text);
    Fail("a decoded message does not survive encoding again");
  }
  for (int i = 0; i < message->ArgumentList().GetSize(); ++i)
    if (again->ArgumentList().GetString(i) != message->ArgumentList().GetString(i)) {
      PrintUnits("text", text);
      Fail("an argument changed on encoding again");
    }
}

// The first unit separates name and arguments in the rest.
void CheckRoundTrip(const QString& units) {
  if (units.isEmpty()) return;
  const QStringList parts = units.mid(1).split(units[0], Qt::KeepEmptyParts);
  auto message = TCefProcessMessageRef::New(parts[0]);
  for (qsizetype i = 1; i < parts.size(); ++i)
    message.ArgumentList().SetString(static_cast<int>(i - 1), parts[i]);
  // The name doubles as the sender's origin; the main frame when it has an even length.
  const TCefFrameRef frame(parts[0], parts[0].size() % 2 == 0);
  const QString text = EncodeProcessMessage(frame, message, Tag);
  const auto received = DecodeProcessMessage(text, Tag);
  if (!received) {
    PrintUnits("encoded", text);
    Fail("an encoded message does not decode");
  }
  if (received->Frame.GetOrigin() != frame.GetOrigin() ||
      received->Frame.IsMain() != frame.IsMain()) {
    PrintUnits("encoded", text);
    Fail("the sender changed on the way");
  }
  const auto* decoded = &received->Message;
  if (decoded->Name() != message.Name()) {
    PrintUnits("name", message.Name());
    PrintUnits("decoded name", decoded->Name());
    Fail("the name changed on the way");
  }
  if (decoded->ArgumentList().GetSize() != static_cast<int>(parts.size() - 1)) {
    PrintUnits("encoded", text);
    Fail("the number of arguments changed on the way");
  }
  for (int i = 0; i < decoded->ArgumentList().GetSize(); ++i)
    if (decoded->ArgumentList().GetString(i) != parts[i + 1]) {
      PrintUnits("argument", parts[i + 1]);
      PrintUnits("decoded argument", decoded->ArgumentList().GetString(i));
      Fail("an argument changed on the way");
    }
  // Anything after the message, or a cut-off message, is refused.
  if (DecodeProcessMessage(text + u'x', Tag) || DecodeProcessMessage(text.chopped(1), Tag)) {
    PrintUnits("encoded", text);
    Fail("a longer or shorter text decoded as well");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString units = TextFromBytes(data, size);

  // The first unit says how many of the rest form the argument; the others are the key.
  if (!units.isEmpty()) {
    const QString rest = units.mid(1);
    const qsizetype split = units[0].unicode() % (rest.size() + 1);
    const QString argument = rest.left(split);
    CheckNamesKey(argument, rest.mid(split));
    CheckDerivedKeys(argument);
  }

  CheckDecodeAnything(units);
  CheckDecodeAnything(Tag + units);
  CheckRoundTrip(units);
  return 0;
}
