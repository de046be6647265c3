/*
 * Shows a non-modal Qt file chooser for a page's file input in a nested event loop, with name
 * filters built from the input's accept list. TCefDialogGuard's event filter spreads to each child
 * the view gains; when one of them shows as a dialog or menu window, Shown makes it non-modal and
 * Track keeps it. EndAll rejects or closes each kept window and marks the guard ended, after which
 * ChooseFiles returns nothing and any newly tracked window is closed.
 */
#include "uCEFFileDialog.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTimer>

namespace {

struct TCefFileDialog {
  Q_DECLARE_TR_FUNCTIONS(TCefFileDialog)
 public:
  static QString Title(QWebEnginePage::FileSelectionMode mode) {
    switch (mode) {
      case QWebEnginePage::FileSelectOpenMultiple:
        return tr("Open Files");
      case QWebEnginePage::FileSelectUploadFolder:
        return tr("Select folder to upload");
      case QWebEnginePage::FileSelectSave:
        return tr("Save File");
      case QWebEnginePage::FileSelectOpen:
        break;
    }
    return tr("Open File");
  }
  static QString Accepted(const QStringList& patterns) {
    return tr("Accepted types (%1)").arg(patterns.join(u' '));
  }
  static QString AllFiles() { return tr("All files (*)"); }
};

void AddPatterns(QStringList& patterns, const QStringList& more) {
  for (const QString& pattern : more) {
    if (!patterns.contains(pattern)) patterns << pattern;
  }
}

}  // namespace

QStringList FileChooserFilters(const QStringList& acceptedMimeTypes) {
  QMimeDatabase mimes;
  QStringList patterns;
  for (const QString& entry : acceptedMimeTypes) {
    const QString accepted = entry.trimmed().toLower();
    // A bare extension such as ".PNG" becomes "*.png" after trimming and lowering; a lone "." is
    // skipped.
    if (accepted.startsWith(u'.') && accepted.size() > 1) {
      AddPatterns(patterns, {u'*' + accepted});
    } else if (accepted.endsWith(QStringLiteral("/*"))) {
      const QString group = accepted.chopped(1);
      for (const QMimeType& type : mimes.allMimeTypes()) {
        if (type.name().startsWith(group)) AddPatterns(patterns, type.globPatterns());
      }
    } else if (const QMimeType type = mimes.mimeTypeForName(accepted); type.isValid()) {
      AddPatterns(patterns, type.globPatterns());
    }
  }
  QStringList filters;
  // A pattern with a space or a bracket would not survive the filter's syntax.
  patterns.removeIf([](const QString& p) {
    return p.contains(u' ') || p.contains(u'(') || p.contains(u')') || p.contains(u';');
  });
  if (!patterns.isEmpty()) filters << TCefFileDialog::Accepted(patterns);
  filters << TCefFileDialog::AllFiles();
  return filters;
}

TCefDialogGuard::TCefDialogGuard(QWidget* view) : QObject(view), FView(view) {
  view->installEventFilter(this);
}

QStringList TCefDialogGuard::ChooseFiles(QWebEnginePage::FileSelectionMode mode,
                                         const QStringList& oldFiles,
                                         const QStringList& acceptedMimeTypes) {
  if (FEnded) return {};
  // Qt's own dialog, in this process: a desktop's native one may live in another process (a
  // portal), which neither stays out of the way of a close nor ends with it.
  QPointer<QFileDialog> dialog = new QFileDialog(FView, TCefFileDialog::Title(mode));
  // Closing only hides the dialog, so its result can still be read after the loop; it is deleted
  // below, once read.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setWindowModality(Qt::NonModal);
  switch (mode) {
    case QWebEnginePage::FileSelectOpenMultiple:
      dialog->setFileMode(QFileDialog::ExistingFiles);
      break;
    case QWebEnginePage::FileSelectUploadFolder:
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
    case QWebEnginePage::FileSelectSave:
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
      break;
    case QWebEnginePage::FileSelectOpen:
      dialog->setFileMode(QFileDialog::ExistingFile);
      break;
  }
  if (mode != QWebEnginePage::FileSelectUploadFolder)
    dialog->setNameFilters(FileChooserFilters(acceptedMimeTypes));
  if (!oldFiles.isEmpty() && !oldFiles.first().isEmpty()) dialog->selectFile(oldFiles.first());

  QEventLoop loop;
  QObject::connect(dialog, &QDialog::finished, &loop, &QEventLoop::quit);
  // The loop also ends if the dialog is destroyed, with its parent view for example; the QPointer
  // then reads null and nothing is returned.
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  Track(dialog);
  dialog->show();
  loop.exec();
  if (!dialog) return {};
  QStringList chosen;
  // A choice accepted after EndAll is discarded.
  if (dialog->result() == QDialog::Accepted && !FEnded) chosen = dialog->selectedFiles();
  dialog->hide();
  dialog->deleteLater();
  return chosen;
}

void TCefDialogGuard::Track(QWidget* window) {
  FWindows.removeAll(nullptr);
  if (!FWindows.contains(window)) FWindows << window;
  // After EndAll, a newly tracked window is closed on the next pass of the event loop, not inside
  // the show that tracked it.
  if (FEnded) QTimer::singleShot(0, window, [window] { window->close(); });
}

void TCefDialogGuard::EndAll() {
  FEnded = true;
  // Iterates over a copy, so that anything run by a reject or a close cannot change the list being
  // walked.
  const auto windows = FWindows;
  for (const auto& window : windows) {
    if (!window) continue;
    // Dialogs are rejected so that a waiting chooser reads a cancel; other windows, such as menus,
    // are closed.
    if (auto* dialog = qobject_cast<QDialog*>(window.data()))
      dialog->reject();
    else
      window->close();
  }
}

void TCefDialogGuard::Shown(QWidget* window) {
  auto* dialog = qobject_cast<QDialog*>(window);
  // Only dialogs and menus are kept; other windows the view owns are left alone.
  if (!dialog && !qobject_cast<QMenu*>(window)) return;
  // The engine opens its colour picker window-modal (QDialog::open): the show event comes
  // before the window is, so it shows not modal.
  if (dialog && dialog->windowModality() != Qt::NonModal) dialog->setWindowModality(Qt::NonModal);
  Track(window);
}

bool TCefDialogGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      // The engine's windows over the page are the view's children.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // Only the view's direct children get the filter, and each one then reports its own show
      // events here; every event is passed on.
      if (watched == FView && child->isWidgetType()) child->installEventFilter(this);
      break;
    }
    case QEvent::Show:
      if (watched != FView && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) Shown(widget);
      }
      break;
    default:
      break;
  }
  return false;
}
