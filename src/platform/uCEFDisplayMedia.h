#pragma once
// A page's request to share a screen or a window (getDisplayMedia): who asks, what can be
// shared, and the one answer. Copies share one request; once the last copy goes unanswered, the
// request is refused, so that nothing is ever shared without a Share.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCefDisplayMediaRequest {
 public:
  TCefDisplayMediaRequest() = default;  // no request: every answer does nothing
  TCefDisplayMediaRequest(QString origin, QStringList sources, std::function<void(int)> share,
                          std::function<void()> refuse);

  const QString& Origin() const;
  // What can be shared, by name, in the order the engine offers it: screens, then windows.
  const QStringList& Sources() const;
  bool Answered() const;

  // Each answers once; a later answer, or a source out of range, refuses or does nothing.
  void Share(int index) const;
  void Refuse() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};
