#pragma once
// Notes the user's presses of keys and mouse buttons in the browser's view as the window system
// delivers them. A page can make script events, but never one of these.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include "uCEFDisplayMedia.h"

class QWidget;

class TUserInputWatch : public QObject {
 public:
  // Watches `view` and every widget inside it (the engine makes its input widget later, and
  // again after a renderer dies); a child of `view`.
  explicit TUserInputWatch(QWidget* view);

  // The last press until now.
  TCefUserGesture LastGesture() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FView;
  QElapsedTimer FSincePress;
  quint64 FSerial = 0;
};
