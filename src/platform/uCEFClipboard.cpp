#include "uCEFClipboard.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace {

// As long as the engine counts a click or a key press as the user's activation of the page.
constexpr int GestureMs = 5000;

const QString GateName = QStringLiteral("lunvar-clipboard-gate");

// The engine's clipboard setting lets script write at any moment (Qt 6.4's engine does not ask
// for a gesture at all), so it is on only for a while after the user's own input in the page's
// view: a page cannot make such input itself.
class TClipboardGate : public QObject {
 public:
  explicit TClipboardGate(QWebEnginePage* page) : QObject(page), FPage(page) {
    setObjectName(GateName);
    FWindow.setSingleShot(true);
    FWindow.setInterval(GestureMs);
    connect(&FWindow, &QTimer::timeout, this, [this] { Apply(false); });
    qApp->installEventFilter(this);
  }

  void Allow(bool allow) {
    FAllowed = allow;
    if (!allow) {
      FWindow.stop();
      Apply(false);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (!FAllowed || !event->spontaneous() ||
        (type != QEvent::MouseButtonPress && type != QEvent::KeyPress))
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWebEngineView* view = QWebEngineView::forPage(FPage);
    if (widget && view && (widget == view || view->isAncestorOf(widget))) {
      Apply(true);
      FWindow.start();
    }
    return false;
  }

 private:
  void Apply(bool on) {
    if (!FPage) return;
    FPage->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, on);
    FPage->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  }

  QPointer<QWebEnginePage> FPage;
  bool FAllowed = false;
  QTimer FWindow;
};

}  // namespace

void AllowClipboardWrite(QWebEnginePage* page, bool allow) {
  if (!page) return;
  // Made by this function only, under its name.
  auto* gate =
      static_cast<TClipboardGate*>(page->findChild<QObject*>(GateName, Qt::FindDirectChildrenOnly));
  if (!gate) {
    if (!allow) return;
    gate = new TClipboardGate(page);
  }
  gate->Allow(allow);
}
