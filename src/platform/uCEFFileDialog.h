#pragma once
// The choosers the engine shows for a page: our file chooser for <input type=file>, the engine's
// own colour picker for <input type=color>, and the context menu. None is modal (Qt drops a
// window manager's close for a window under a modal dialog), each is owned by the browser's
// view, and a close ends them all at once, as if cancelled.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWebEnginePage>

class QWidget;

class TCefDialogGuard : public QObject {
 public:
  explicit TCefDialogGuard(QWidget* view);

  // Shows the file chooser over the view, in a loop of its own, and returns what the user chose:
  // nothing once cancelled or ended by a close (the page's input keeps what it had).
  QStringList ChooseFiles(QWebEnginePage::FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes);
  // Keeps a window of ours (a menu) to be ended with the rest.
  void Track(QWidget* window);
  // Every chooser goes as cancelled, and any shown later is cancelled as it appears.
  void EndAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Shown(QWidget* window);

  QWidget* FView;
  bool FEnded = false;
  QList<QPointer<QWidget>> FWindows;
};

// The file chooser's filters for what a page's input accepts (".png", "image/*", "text/plain");
// the last one takes every file, since the accept list is only a hint.
QStringList FileChooserFilters(const QStringList& acceptedMimeTypes);
