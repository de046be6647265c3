/*
 * Turns on the engine's fullscreen support for a page and passes each fullscreen request to a
 * handler with a one-shot answer. An application-wide key filter leaves fullscreen when Escape is
 * pressed. The answer records the new state in the filter only when the request is accepted, so
 * Escape acts only while the page is known to be fullscreen.
 */
#include "uCEFFullScreen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWidget>

namespace {

// Escape leaves the page's fullscreen, whichever of the view's widgets has the focus (the engine
// replaces the one that takes input with each renderer). While the page is not fullscreen the key
// is the page's.
class TEscapeLeavesFullScreen : public QObject {
 public:
  TEscapeLeavesFullScreen(QWebEnginePage* page, QWidget* view)
      : QObject(page), FPage(page), FView(view) {
    // The filter is installed on the whole application because the focused widget under the view
    // keeps changing; it is owned by the page and goes with it.
    qApp->installEventFilter(this);
  }
  bool FFullScreen = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!FFullScreen || event->type() != QEvent::KeyPress || !FPage || !FView) return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // An Escape aimed at a widget outside the view, such as another window, is left alone.
    if (!widget || (widget != FView && !FView->isAncestorOf(widget))) return false;
    FPage->triggerAction(QWebEnginePage::ExitFullScreen);
    return true;
  }

 private:
  QPointer<QWebEnginePage> FPage;
  QPointer<QWidget> FView;
};

}  // namespace

void ConnectFullScreen(QWebEnginePage* page, QWidget* view,
                       std::function<void(const TCefFullScreenRequest&)> handler) {
  page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  auto* escape = new TEscapeLeavesFullScreen(page, view);
  const QPointer<TEscapeLeavesFullScreen> alive(escape);
  QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                   [alive, handler](QWebEngineFullScreenRequest request) {
                     const bool on = request.toggleOn();
                     auto answer = [alive, request, on](bool accept) mutable {
                       if (!alive) return;
                       if (!accept) return request.reject();
                       alive->FFullScreen = on;
                       request.accept();
                     };
                     // Without a handler, every request is rejected.
                     if (!handler) return answer(false);
                     handler(TCefFullScreenRequest(on, answer));
                   });
}
