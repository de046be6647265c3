/*
 * Makes page requests answerable once through TCefAnswerOnce. Take marks its shared state
 * answered. When the last copy goes unanswered, the state's destructor calls the refusal.
 * Fullscreen, permission and download requests call Take before their positive answer and use the
 * refusal for the negative one.
 */
#include "uCEFPageRequests.h"

struct TCefAnswerOnce::TState {
  std::function<void()> RefuseWith;
  bool Answered = false;

  // Runs when the last copy is dropped. A request that was already taken gets no refusal.
  ~TState() {
    if (!Answered && RefuseWith) RefuseWith();
  }
};

TCefAnswerOnce::TCefAnswerOnce(std::function<void()> refuse) : FState(std::make_shared<TState>()) {
  FState->RefuseWith = std::move(refuse);
}

bool TCefAnswerOnce::Answered() const { return !FState || FState->Answered; }

bool TCefAnswerOnce::Take() const {
  if (Answered()) return false;
  FState->Answered = true;
  return true;
}

void TCefAnswerOnce::Refuse() const {
  if (Take() && FState->RefuseWith) FState->RefuseWith();
}

TCefFullScreenRequest::TCefFullScreenRequest(bool toggleOn, std::function<void(bool)> answer)
    : FToggleOn(toggleOn), FAnswerWith(answer), FAnswer([answer] {
        if (answer) answer(false);
      }) {}

void TCefFullScreenRequest::Accept() const {
  if (FAnswer.Take() && FAnswerWith) FAnswerWith(true);
}

TCefPermissionRequest::TCefPermissionRequest(QString origin, std::function<void(bool)> answer)
    : FOrigin(std::move(origin)), FAnswerWith(answer), FAnswer([answer] {
        if (answer) answer(false);
      }) {}

void TCefPermissionRequest::Grant() const {
  if (FAnswer.Take() && FAnswerWith) FAnswerWith(true);
}

TCefDownloadRequest::TCefDownloadRequest(QString suggestedFileName,
                                         std::function<void(const QString&)> saveTo,
                                         std::function<void()> cancel)
    : FSuggestedFileName(std::move(suggestedFileName)),
      FSaveTo(std::move(saveTo)),
      FAnswer(std::move(cancel)) {}

void TCefDownloadRequest::SaveTo(const QString& path) const {
  // An empty path counts as a cancel, so no download is started to nowhere.
  if (path.isEmpty()) return Cancel();
  if (FAnswer.Take() && FSaveTo) FSaveTo(path);
}
