#pragma once
// The user's say on a page's download: where to save it, or Cancel. It blocks neither the page
// nor the window; it answers the download once, when it is finished, and cancels it unless Save
// was chosen.

#include <QFileDialog>

#include "uCEFPageRequests.h"

class TSaveFileForm : public QFileDialog {
  Q_OBJECT

 public:
  // Opens in `folder`, with the page's suggested name made safe.
  TSaveFileForm(QWidget* owner, TCefDownloadRequest request, const QString& folder);

 private:
  void FormFinished(int result);

  TCefDownloadRequest FRequest;
};

// The user's download folder; the home folder where it does not exist.
QString DownloadFolder();

// A file name from the page's suggestion: its last path component, without control characters,
// surrounding blanks or leading dots (no hidden file, no way out of the folder), at most 200
// characters; "download" when nothing is left.
QString SafeFileName(const QString& suggested);
