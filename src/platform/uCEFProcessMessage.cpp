/*
 * Turns a frame's message into the tagged text form and back. EncodeProcessMessage writes each
 * string as a length-prefixed field, and DecodeProcessMessage reads them back through ReadField
 * and ReadNumber, refusing anything malformed. The argument list grows as SetString fills it, so
 * decoding sets arguments by index in order.
 */
#include "uCEFProcessMessage.h"

void TCefListValue::SetString(int index, const QString& value) {
  // A negative index is ignored; a larger index pads the list with empty strings, so SetString(2,
  // "x") on an empty list gives "", "", "x".
  if (index < 0) return;
  while (FItems.size() <= index) FItems.append(QString());
  FItems[index] = value;
}

TCefProcessMessageRef TCefProcessMessageRef::New(const QString& name) {
  TCefProcessMessageRef message;
  message.FName = name;
  return message;
}

namespace {

// Reads "<digits>:" at pos; at most 9 digits, so no overflow and no silly lengths.
std::optional<qsizetype> ReadNumber(const QString& text, qsizetype& pos) {
  qsizetype value = 0;
  qsizetype digits = 0;
  while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
    if (++digits > 9) return std::nullopt;
    value = value * 10 + (text[pos].unicode() - u'0');
    ++pos;
  }
  // Digits must be followed by a colon: "12x" or a bare ":" fail, and the decoder then drops the
  // whole message.
  if (digits == 0 || pos >= text.size() || text[pos] != u':') return std::nullopt;
  ++pos;
  return value;
}

std::optional<QString> ReadField(const QString& text, qsizetype& pos) {
  const auto length = ReadNumber(text, pos);
  // A length that runs past the end of the text is refused, as in "5:abc".
  if (!length || *length > text.size() - pos) return std::nullopt;
  QString field = text.mid(pos, *length);
  pos += *length;
  return field;
}

QString Field(const QString& s) { return QString::number(s.size()) + u':' + s; }

}  // namespace

std::optional<TCefFrameMessage> DecodeProcessMessage(const QString& text, const QString& tag) {
  if (tag.isEmpty() || !text.startsWith(tag)) return std::nullopt;
  qsizetype pos = tag.size();
  const auto origin = ReadField(text, pos);
  if (!origin || pos >= text.size() || (text[pos] != u'0' && text[pos] != u'1'))
    return std::nullopt;
  const bool isMain = text[pos++] == u'1';
  const auto name = ReadField(text, pos);
  if (!name) return std::nullopt;
  const auto count = ReadNumber(text, pos);
  if (!count) return std::nullopt;
  auto message = TCefProcessMessageRef::New(*name);
  for (qsizetype i = 0; i < *count; ++i) {
    const auto argument = ReadField(text, pos);
    if (!argument) return std::nullopt;
    message.ArgumentList().SetString(static_cast<int>(i), *argument);
  }
  // The text must be used up exactly: anything after the last argument rejects the message.
  if (pos != text.size()) return std::nullopt;
  return TCefFrameMessage{TCefFrameRef(*origin, isMain), std::move(message)};
}

QString EncodeProcessMessage(const TCefFrameRef& frame, const TCefProcessMessageRef& message,
                             const QString& tag) {
  const auto& arguments = message.ArgumentList();
  QString text = tag + Field(frame.GetOrigin()) + (frame.IsMain() ? u'1' : u'0') +
                 Field(message.Name()) + QString::number(arguments.GetSize()) + u':';
  for (int i = 0; i < arguments.GetSize(); ++i) text += Field(arguments.GetString(i));
  return text;
}
