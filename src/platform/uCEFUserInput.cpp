#include "uCEFUserInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// What gives a page a browser's transient activation: a key (but Escape), a button or a touch.
bool IsPress(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      return static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Escape;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      return true;
    default:
      return false;
  }
}

}  // namespace

TUserInputWatch::TUserInputWatch(QWidget* view) : QObject(view), FView(view) {
  qApp->installEventFilter(this);
}

TCefUserGesture TUserInputWatch::LastGesture() const {
  if (FSerial == 0) return {};
  return {FSincePress.elapsed(), FSerial};
}

bool TUserInputWatch::eventFilter(QObject* watched, QEvent* event) {
  // Only what came from the window system; an event that a widget passes on to its parent is
  // seen again, and counts as another press, which changes nothing.
  if (event->spontaneous() && IsPress(event) && FView && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == FView || FView->isAncestorOf(widget)) {
      ++FSerial;
      FSincePress.start();
    }
  }
  return false;
}
