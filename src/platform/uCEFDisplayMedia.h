#pragma once
// A page's request to share a screen or a window (getDisplayMedia): who asks, what can be
// shared, and the one answer. Copies share one request; once the last copy goes unanswered, the
// request is refused, so that nothing is ever shared without a Share.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The user's last press of a key or a mouse button in the page before a request, as the window
// system delivered it to the browser's view: no page can make one.
struct TCefUserGesture {
  qint64 AgeMs = -1;   // how long before the request; -1: none
  quint64 Serial = 0;  // which press: grows with every press
};

class TCefDisplayMediaRequest {
 public:
  TCefDisplayMediaRequest() = default;  // no request: every answer does nothing
  TCefDisplayMediaRequest(QString origin, QStringList sources, std::function<void(int)> share,
                          std::function<void()> refuse);

  const QString& Origin() const;
  // What can be shared, by name, in the order the engine offers it: screens, then windows.
  const QStringList& Sources() const;
  bool Answered() const;
  // Set by the browser as the request arrives; no press by default.
  const TCefUserGesture& Gesture() const;
  void SetGesture(const TCefUserGesture& gesture);

  // Each answers once; a later answer, or a source out of range, refuses or does nothing.
  void Share(int index) const;
  void Refuse() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};
