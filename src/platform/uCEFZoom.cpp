#include "uCEFZoom.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

namespace {

// One notch of a wheel.
constexpr int WheelNotch = 120;

int KeyDirection(const QKeyEvent& key, bool& zoomKey) {
  zoomKey = false;
  const auto modifiers = key.modifiers();
  if (!modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::AltModifier) ||
      modifiers.testFlag(Qt::MetaModifier))
    return 0;
  zoomKey = true;
  switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return 1;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return -1;
    case Qt::Key_0:
      return 0;
    default:
      zoomKey = false;
      return 0;
  }
}

// Next to the rest of the profile, in its own folder.
QString ZoomLevelsFile(const QWebEngineProfile* profile) {
  if (!profile || profile->isOffTheRecord() || profile->persistentStoragePath().isEmpty())
    return {};
  return profile->persistentStoragePath() + QStringLiteral("/Zoom Levels.json");
}

}  // namespace

TCefZoom::TCefZoom(QWidget* view, QWebEnginePage* page)
    : QObject(view), FView(view), FPage(page), FFile(ZoomLevelsFile(page->profile())) {
  if (!FFile.isEmpty()) {
    QFile stored(FFile);
    if (stored.open(QIODevice::ReadOnly)) FLevels = ParseZoomLevels(stored.readAll());
  }
  // The keys and the wheel reach the engine's own widget inside the view, which may be made
  // again; the application's filter sees them first, whichever it is.
  qApp->installEventFilter(this);
  // The engine keeps one factor for the page; each new document gets its host's.
  connect(page, &QWebEnginePage::urlChanged, this, [this] { Apply(); });
  connect(page, &QWebEnginePage::loadFinished, this, [this] { Apply(); });
}

bool TCefZoom::InView(QObject* object) const {
  if (!object->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(object);
  return widget == FView || FView->isAncestorOf(widget);
}

bool TCefZoom::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    if (!InView(watched)) return false;
    bool zoomKey = false;
    const int direction = KeyDirection(*static_cast<QKeyEvent*>(event), zoomKey);
    if (!zoomKey) return false;
    Step(direction);
    return true;
  }
  if (event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!wheel->modifiers().testFlag(Qt::ControlModifier) || !InView(watched)) return false;
    // Instead of the engine's own steps of 10 %.
    FWheelRest += wheel->angleDelta().y();
    while (std::abs(FWheelRest) >= WheelNotch) {
      const int direction = FWheelRest > 0 ? 1 : -1;
      FWheelRest -= direction * WheelNotch;
      Step(direction);
    }
    return true;
  }
  return false;
}

void TCefZoom::Step(int direction) {
  if (!FPage) return;
  const double factor = direction == 0 ? 1.0 : NextZoomFactor(FPage->zoomFactor(), direction);
  FPage->setZoomFactor(factor);
  const QString host = ZoomHost(FPage->url());
  if (factor == 1.0)
    FLevels.remove(host);
  else
    FLevels.insert(host, factor);
  if (!host.isEmpty()) Save();
}

void TCefZoom::Apply() {
  if (!FPage) return;
  const double factor = FLevels.value(ZoomHost(FPage->url()), 1.0);
  if (std::abs(FPage->zoomFactor() - factor) > 0.001) FPage->setZoomFactor(factor);
}

void TCefZoom::Save() const {
  if (FFile.isEmpty()) return;
  // Written aside and renamed over the old file: a crash mid-write leaves the old one whole.
  QDir().mkpath(QFileInfo(FFile).absolutePath());
  QSaveFile file(FFile);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(SerializeZoomLevels(FLevels));
  file.commit();
}
