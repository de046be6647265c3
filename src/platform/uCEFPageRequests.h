#pragma once
// Small requests a page makes of the program: fullscreen, a permission, a download. Each is
// answered once; copies share one request, and once the last copy goes unanswered it gets the
// refusal, so that nothing is granted or saved without the program's say.

#include <QString>
#include <functional>
#include <memory>

// One answer, given once; the refusal when it never is.
class TCefAnswerOnce {
 public:
  TCefAnswerOnce() = default;  // no request: every answer does nothing
  explicit TCefAnswerOnce(std::function<void()> refuse);
  bool Answered() const;
  // Marks the request answered; false if it was already (or there is none).
  bool Take() const;
  void Refuse() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// The page enters fullscreen (ToggleOn) or leaves it.
class TCefFullScreenRequest {
 public:
  TCefFullScreenRequest() = default;
  TCefFullScreenRequest(bool toggleOn, std::function<void(bool accept)> answer);
  bool ToggleOn() const { return FToggleOn; }
  void Accept() const;
  void Reject() const { FAnswer.Refuse(); }

 private:
  bool FToggleOn = false;
  std::function<void(bool)> FAnswerWith;
  TCefAnswerOnce FAnswer;
};

// A frame of `Origin` asks for a permission (notifications).
class TCefPermissionRequest {
 public:
  TCefPermissionRequest() = default;
  TCefPermissionRequest(QString origin, std::function<void(bool grant)> answer);
  const QString& Origin() const { return FOrigin; }
  void Grant() const;
  void Deny() const { FAnswer.Refuse(); }

 private:
  QString FOrigin;
  std::function<void(bool)> FAnswerWith;
  TCefAnswerOnce FAnswer;
};

// A download the page started: where it goes is the user's to say (SaveTo a file), or it is
// cancelled and nothing is saved.
class TCefDownloadRequest {
 public:
  TCefDownloadRequest() = default;
  TCefDownloadRequest(QString suggestedFileName, std::function<void(const QString&)> saveTo,
                      std::function<void()> cancel);
  // The name the page or the server suggests, as the engine gives it: the page's text.
  const QString& SuggestedFileName() const { return FSuggestedFileName; }
  void SaveTo(const QString& path) const;
  void Cancel() const { FAnswer.Refuse(); }
  bool Answered() const { return FAnswer.Answered(); }

 private:
  QString FSuggestedFileName;
  std::function<void(const QString&)> FSaveTo;
  TCefAnswerOnce FAnswer;
};

// Camera, microphone or a screen taken into use by a frame of `Origin`: granted by the engine at
// the frame's request (ByPage false), or, where the engine grants an origin granted ahead without
// a request, as the frame's page says it took them (ByPage true; a page may say so untruly).
struct TCefMediaCapture {
  QString Origin;
  bool ByPage = false;
};

// How a download that the user chose to save ended.
struct TCefDownloadResult {
  bool Saved = false;
  QString Path;   // where it was saved, or was to be
  QString Error;  // the engine's reason, when it failed
};
