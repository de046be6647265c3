#pragma once
// A process message from a renderer: a name and a list of strings, the frame that sent it, and
// the text form in which the page-side half of the layer carries both to the browser process.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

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

// The frame a message came from, as the layer's own script world saw it there: the origin of its
// document (as `location.origin` gives it) and whether it is the main frame.
class TCefFrameRef {
 public:
  TCefFrameRef() = default;
  TCefFrameRef(QString origin, bool isMain) : FOrigin(std::move(origin)), FIsMain(isMain) {}
  const QString& GetOrigin() const { return FOrigin; }
  bool IsMain() const { return FIsMain; }

 private:
  QString FOrigin;
  bool FIsMain = false;
};

struct TCefFrameMessage {
  TCefFrameRef Frame;
  TCefProcessMessageRef Message;
};

// Text form: <tag><field(origin)><0|1><field(name)><count>:<field(arg)>... where field(s) is
// <length>:<s>, lengths count UTF-16 code units, and 1 marks the main frame. Returns nothing
// unless the whole text is exactly one such message.
std::optional<TCefFrameMessage> DecodeProcessMessage(const QString& text, const QString& tag);
QString EncodeProcessMessage(const TCefFrameRef& frame, const TCefProcessMessageRef& message,
                             const QString& tag);
