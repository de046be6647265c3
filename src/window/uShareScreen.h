#pragma once
// The user's say on a page's request to share a screen or a window: what can be shared, Share
// or Cancel. It blocks neither the page nor the window; it answers the request once, when it
// is finished, and refuses unless the user deliberately chose Share.

#include <QDialog>
#include <functional>

#include "uCEFDisplayMedia.h"

class QListWidget;
class QPushButton;
class QTimer;

// How recent the user's press in the page must be for its request to get a dialog, as a
// browser's transient activation.
constexpr qint64 ShareGestureMs = 5000;
// How long the dialog ignores keys and clicks after it appears (but Escape).
constexpr qint64 ShareArmMs = 1000;

// Whether a request follows a press of the user's in the page that no earlier request used.
bool FollowsUserGesture(const TCefUserGesture& gesture, quint64 lastUsedSerial);

// Whether the frames that said just before a request that they ask to share were all of
// another origin than the main frame's document (`document`), whose ask the engine refuses
// anyway; false when none said so, or one of the document's own origin did.
bool OnlyOtherSitesAsked(const QList<TCefFrameRef>& callers, const QString& document);
// Whether any of them was of another origin.
bool OtherSitesAsked(const QList<TCefFrameRef>& callers, const QString& document);

class TShareScreenForm : public QDialog {
  Q_OBJECT

 public:
  // `clockMs` reads the monotonic clock in milliseconds, as the window system's event times do.
  TShareScreenForm(QWidget* owner, TCefDisplayMediaRequest request,
                   std::function<qint64()> clockMs);

  QListWidget* SourcesLst;
  QPushButton* ShareBtn;
  QPushButton* CancelBtn;
  QTimer* ArmTmr;  // started when the dialog is first shown; keys and clicks count once it fires

  void ArmTmrTimer();
  bool Armed() const { return FArmed; }
  // The source that Share would share: the one chosen, or the only one; -1 for none.
  int ChosenSource() const;
  // From now on the dialog answers `request` instead, of the same origin and the same sources,
  // and the one it answered so far is refused; false, and nothing changes, where they differ.
  bool AnswerInstead(const TCefDisplayMediaRequest& request);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateShareBtn();
  void FormFinished(int result);
  bool IgnoresInput(const QEvent* event) const;

  TCefDisplayMediaRequest FRequest;
  std::function<qint64()> FClockMs;
  qint64 FShownMs = -1;
  bool FArmed = false;
};
