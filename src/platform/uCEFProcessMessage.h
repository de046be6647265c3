#pragma once
// A process message from a renderer: a name and a list of strings, plus the text form in which
// the page-side half of the layer carries it to the browser process.

#include <QString>
#include <QStringList>
#include <optional>

class TCefListValue {
 public:
  int GetSize() const { return static_cast<int>(FItems.size()); }
  QString GetString(int index) const { return FItems.value(index); }
  void SetString(int index, const QString& value);

 private:
  QStringList FItems;
};

class TCefProcessMessageRef {
 public:
  static TCefProcessMessageRef New(const QString& name);

  const QString& Name() const { return FName; }
  const TCefListValue& ArgumentList() const { return FArguments; }
  TCefListValue& ArgumentList() { return FArguments; }

 private:
  QString FName;
  TCefListValue FArguments;
};

// Text form: <tag><field(name)><count>:<field(arg)>... where field(s) is <length>:<s> and lengths
// count UTF-16 code units. Returns nothing unless the whole text is exactly one such message.
std::optional<TCefProcessMessageRef> DecodeProcessMessage(const QString& text, const QString& tag);
QString EncodeProcessMessage(const TCefProcessMessageRef& message, const QString& tag);
