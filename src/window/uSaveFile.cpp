#include "uSaveFile.h"

#include <QDir>
#include <QStandardPaths>

TSaveFileForm::TSaveFileForm(QWidget* owner, TCefDownloadRequest request, const QString& folder)
    : QFileDialog(owner), FRequest(std::move(request)) {
  setWindowTitle(tr("Save file"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Neither the page nor the window waits for the answer: the call goes on meanwhile.
  setWindowModality(Qt::NonModal);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  // Its question would be a modal box of its own; a file of the name is never replaced.
  setOption(QFileDialog::DontConfirmOverwrite);
  setDirectory(folder);
  selectFile(SafeFileName(FRequest.SuggestedFileName()));
  connect(this, &QDialog::finished, this, &TSaveFileForm::FormFinished);
}

void TSaveFileForm::FormFinished(int result) {
  const QStringList files = selectedFiles();
  if (result == QDialog::Accepted && !files.isEmpty())
    FRequest.SaveTo(files.first());
  else
    FRequest.Cancel();
}

QString DownloadFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

QString SafeFileName(const QString& suggested) {
  QString name = suggested.section(u'/', -1).section(u'\\', -1);
  name.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
  name = name.trimmed();
  while (name.startsWith(u'.')) name.remove(0, 1);
  name = name.trimmed().left(200);
  return name.isEmpty() ? QStringLiteral("download") : name;
}
