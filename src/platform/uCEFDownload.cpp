#include "uCEFDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// A name that is free in the chosen folder: a file that is there already is never replaced (the
// dialog does not ask, so that it has no modal box of its own), the new one gets a number.
QString FreePath(const QString& path) {
  if (!QFileInfo::exists(path)) return path;
  const QFileInfo info(path);
  const QString base = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  for (int i = 1; i < 1000; ++i) {
    const QString candidate =
        info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(suffix));
    if (!QFileInfo::exists(candidate)) return candidate;
  }
  return QString();
}

// The private folders of this run's downloads. The engine answers a cancel on a sequence of its
// own and may still write into a folder after it was removed here (make it again, even: one was
// left after a close); so each is removed again once the engine reports the download ended, and
// at the end of the program, once the engine is gone.
QStringList& Folders() {
  static QStringList folders;
  return folders;
}

}  // namespace

void RemoveDownloadFolders() {
  for (const QString& folder : Folders()) QDir(folder).removeRecursively();
  Folders().clear();
}

struct TCefDownloads::TDownload {
  QPointer<QWebEngineDownloadRequest> Item;
  std::unique_ptr<QTemporaryDir> Folder;  // removed with what it holds
  QString Target;                         // set once the user chose Save
};

TCefDownloads::~TCefDownloads() { CancelAll(); }

void TCefDownloads::Attach(QWebEngineProfile* profile, QWebEnginePage* page) {
  const QPointer<QWebEnginePage> ours(page);
  connect(profile, &QWebEngineProfile::downloadRequested, this,
          [this, ours](QWebEngineDownloadRequest* item) {
            if (!ours || item->page() != ours || item->isSavePageDownload()) return;
            auto download = std::make_shared<TDownload>();
            download->Item = item;
            download->Folder = std::make_unique<QTemporaryDir>(
                QDir::tempPath() + QStringLiteral("/lunvar-download-XXXXXX"));
            if (!download->Folder->isValid() || !OnRequested) return;  // not accepted: cancelled
            const QString suggested = item->downloadFileName();
            item->setDownloadDirectory(download->Folder->path());
            item->setDownloadFileName(QStringLiteral("download"));
            item->accept();
            FDownloads.insert(download);
            connect(item, &QWebEngineDownloadRequest::isFinishedChanged, this,
                    [this, download] { Finish(download); });
            const QPointer<TCefDownloads> alive(this);
            OnRequested(TCefDownloadRequest(
                suggested,
                [alive, download](const QString& path) {
                  if (!alive || !alive->FDownloads.count(download)) return;
                  download->Target = path;
                  alive->Finish(download);
                },
                [alive, download] {
                  if (alive) alive->Drop(download);
                }));
          });
}

void TCefDownloads::Finish(const std::shared_ptr<TDownload>& download) {
  QWebEngineDownloadRequest* item = download->Item;
  if (download->Target.isEmpty() || (item && !item->isFinished())) return;
  TCefDownloadResult result;
  result.Path = download->Target;
  if (item && item->state() == QWebEngineDownloadRequest::DownloadCompleted) {
    const QString from = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    const QString to = FreePath(download->Target);
    // Rename within a file system; a copy across them.
    if (!to.isEmpty() && QFile::rename(from, to)) {
      QFile::setPermissions(
          to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      result.Saved = true;
      result.Path = to;
    }
  } else if (item) {
    result.Error = item->interruptReasonString();
  }
  Forget(download);
  if (OnFinished) OnFinished(result);
}

void TCefDownloads::Forget(const std::shared_ptr<TDownload>& download) {
  FDownloads.erase(download);
  QWebEngineDownloadRequest* item = download->Item;
  if (item) disconnect(item, nullptr, this, nullptr);
  if (!download->Folder) return;
  const QString folder = download->Folder->path();
  download->Folder->setAutoRemove(false);
  download->Folder.reset();
  QDir(folder).removeRecursively();
  Folders() << folder;
  if (item && !item->isFinished())
    connect(item, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [folder] { QDir(folder).removeRecursively(); });
}

void TCefDownloads::Drop(const std::shared_ptr<TDownload>& download) {
  if (!FDownloads.count(download)) return;
  if (download->Item && !download->Item->isFinished()) download->Item->cancel();
  Forget(download);
}

void TCefDownloads::CancelAll() {
  const auto downloads = FDownloads;
  for (const auto& download : downloads) Drop(download);
}
