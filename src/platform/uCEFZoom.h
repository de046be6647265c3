#pragma once
// Page zoom from the keyboard and the wheel, as in Chromium: Ctrl+Plus, Ctrl+Minus and
// Ctrl+wheel step through the zoom ladder, Ctrl+0 goes back to 100 %, and each host keeps its
// level in a file of the profile, across runs.

#include <QObject>
#include <QPointer>
#include <QString>

#include "uCEFZoomLevels.h"

class QWebEnginePage;
class QWidget;

class TCefZoom : public QObject {
 public:
  // The levels are kept beside the page's profile's own files; a profile kept in memory keeps
  // them for the run only.
  TCefZoom(QWidget* view, QWebEnginePage* page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InView(QObject* object) const;
  void Step(int direction);  // 0: back to 100 %
  void Apply();
  void Save() const;

  QWidget* FView;
  QPointer<QWebEnginePage> FPage;
  QString FFile;
  TZoomLevels FLevels;
  int FWheelRest = 0;  // wheel movement short of a whole notch
};
