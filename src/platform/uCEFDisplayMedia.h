#pragma once
// A page's request to share a screen or a window (getDisplayMedia): who asks, what can be
// shared, and the one answer. Copies share one request; once the last copy goes unanswered, the
// request is refused, so that nothing is ever shared without a Share.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "uCEFProcessMessage.h"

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
  // The frames whose page said, just before the request, that they call getDisplayMedia (see
  // TCefDisplayMediaCalls); set by the browser as the request arrives, none by default.
  const QList<TCefFrameRef>& Callers() const;
  void SetCallers(QList<TCefFrameRef> callers);

  // Each answers once; a later answer, or a source out of range, refuses or does nothing.
  void Share(int index) const;
  void Refuse() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// The getDisplayMedia calls that frames' pages reported through the layer's link world, each
// with the frame's origin and whether it is the main frame as that world sees them: the engine
// asks for the screen to share before it names the frame that wants it (Qt WebEngine 6.10).
// A page may report calls it never makes, or make calls it does not report.
class TCefDisplayMediaCalls {
 public:
  // How long a report waits for its request.
  static constexpr qint64 WaitMs = 5000;

  void Called(const TCefFrameRef& frame, qint64 nowMs);
  // The frames that reported a call in the last WaitMs, each once; every report is used up.
  QList<TCefFrameRef> Take(qint64 nowMs);

 private:
  // By frame: the last report's time. Frames of other sites cannot crowd out the main frame's.
  QHash<QString, qint64> FMain, FFrames;
};
