#pragma once
// The user's say on a page's request to share a screen or a window: what can be shared, Share
// or Cancel. It blocks neither the page nor the window; it answers the request once, when it
// is finished, and refuses unless Share was chosen.

#include <QDialog>

#include "uCEFDisplayMedia.h"

class QListWidget;

class TShareScreenForm : public QDialog {
  Q_OBJECT

 public:
  TShareScreenForm(QWidget* owner, TCefDisplayMediaRequest request);

  QListWidget* SourcesLst;

 private:
  void FormFinished(int result);

  TCefDisplayMediaRequest FRequest;
};
