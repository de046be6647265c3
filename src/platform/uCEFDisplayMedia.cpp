#include "uCEFDisplayMedia.h"

struct TCefDisplayMediaRequest::TState {
  QString Origin;
  QStringList Sources;
  TCefUserGesture Gesture;
  std::function<void(int)> ShareWith;
  std::function<void()> RefuseWith;
  bool Answered = false;

  ~TState() {
    if (!Answered && RefuseWith) RefuseWith();
  }
};

TCefDisplayMediaRequest::TCefDisplayMediaRequest(QString origin, QStringList sources,
                                                 std::function<void(int)> share,
                                                 std::function<void()> refuse)
    : FState(std::make_shared<TState>()) {
  FState->Origin = std::move(origin);
  FState->Sources = std::move(sources);
  FState->ShareWith = std::move(share);
  FState->RefuseWith = std::move(refuse);
}

const QString& TCefDisplayMediaRequest::Origin() const {
  static const QString none;
  return FState ? FState->Origin : none;
}

const QStringList& TCefDisplayMediaRequest::Sources() const {
  static const QStringList none;
  return FState ? FState->Sources : none;
}

const TCefUserGesture& TCefDisplayMediaRequest::Gesture() const {
  static const TCefUserGesture none;
  return FState ? FState->Gesture : none;
}

void TCefDisplayMediaRequest::SetGesture(const TCefUserGesture& gesture) {
  if (FState) FState->Gesture = gesture;
}

bool TCefDisplayMediaRequest::Answered() const { return !FState || FState->Answered; }

void TCefDisplayMediaRequest::Share(int index) const {
  if (Answered()) return;
  if (index < 0 || index >= FState->Sources.size()) return Refuse();
  FState->Answered = true;
  if (FState->ShareWith) FState->ShareWith(index);
}

void TCefDisplayMediaRequest::Refuse() const {
  if (Answered()) return;
  FState->Answered = true;
  if (FState->RefuseWith) FState->RefuseWith();
}
