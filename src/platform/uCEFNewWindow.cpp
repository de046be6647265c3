/*
 * Keeps a page's new-window request in one shared state, so every copy answers it together. The
 * constructor fills the state and the getters read it. OpenPopup or Refuse sets Answered once, and
 * OpenPopup then calls the stored callback. A default-built request has no state, so its getters
 * give empty, Tab or false, and it counts as answered.
 */
#include "uCEFNewWindow.h"

struct TCefNewWindowRequest::TState {
  QString Url;
  TCefWindowKind Kind = TCefWindowKind::Tab;
  bool UserGesture = false;
  bool FromPopup = false;
  QString ActivatedOrigin;
  std::function<void()> OpenPopupWith;
  bool Answered = false;
};

TCefNewWindowRequest::TCefNewWindowRequest(QString url, TCefWindowKind kind, bool userGesture,
                                           bool fromPopup, QString activatedOrigin,
                                           std::function<void()> openPopup)
    : FState(std::make_shared<TState>()) {
  FState->Url = std::move(url);
  FState->Kind = kind;
  FState->UserGesture = userGesture;
  FState->FromPopup = fromPopup;
  FState->ActivatedOrigin = std::move(activatedOrigin);
  FState->OpenPopupWith = std::move(openPopup);
}

const QString& TCefNewWindowRequest::Url() const {
  // A static empty string keeps the returned reference valid when there is no state.
  static const QString none;
  return FState ? FState->Url : none;
}

TCefWindowKind TCefNewWindowRequest::Kind() const {
  return FState ? FState->Kind : TCefWindowKind::Tab;
}

bool TCefNewWindowRequest::UserGesture() const { return FState && FState->UserGesture; }
bool TCefNewWindowRequest::FromPopup() const { return FState && FState->FromPopup; }
const QString& TCefNewWindowRequest::ActivatedOrigin() const {
  static const QString none;
  return FState ? FState->ActivatedOrigin : none;
}

bool TCefNewWindowRequest::Answered() const { return !FState || FState->Answered; }

void TCefNewWindowRequest::OpenPopup() const {
  // A second answer from any copy stops here, so the popup callback runs at most once.
  if (Answered()) return;
  FState->Answered = true;
  if (FState->OpenPopupWith) FState->OpenPopupWith();
}

void TCefNewWindowRequest::Refuse() const {
  if (Answered()) return;
  FState->Answered = true;
}
