#pragma once
// The page's downloads. The engine takes a download only while it is being told about it, before
// anybody can be asked; so each one goes at once into a private folder of its own, and reaches
// the place the user chose only after Save (with Cancel, or a close, it is removed).

#include <QObject>
#include <functional>
#include <memory>
#include <set>

#include "uCEFPageRequests.h"

class QWebEnginePage;
class QWebEngineProfile;

// Removes what is left of every download's private folder; once the engine has ended.
void RemoveDownloadFolders();

class TCefDownloads : public QObject {
 public:
  explicit TCefDownloads(QObject* parent = nullptr) : QObject(parent) {}
  ~TCefDownloads() override;  // cancels every one

  // The downloads of `page`, from now on.
  void Attach(QWebEngineProfile* profile, QWebEnginePage* page);
  // Cancels every download under way or waiting for the user; nothing more is saved.
  void CancelAll();

  // Raised while the engine reports the download; the request may be answered at any time.
  std::function<void(const TCefDownloadRequest&)> OnRequested;
  // Raised once for each download the user chose to save.
  std::function<void(const TCefDownloadResult&)> OnFinished;

  struct TDownload;

 private:
  void Finish(const std::shared_ptr<TDownload>& download);
  void Drop(const std::shared_ptr<TDownload>& download);
  void Forget(const std::shared_ptr<TDownload>& download);
  std::set<std::shared_ptr<TDownload>> FDownloads;
};
