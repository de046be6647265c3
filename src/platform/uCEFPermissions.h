#pragma once
// What a page may use: camera and microphone, at once and from any frame; a screen or a window,
// only once the user has said so; nothing else.

#include <QString>
#include <functional>

#include "uCEFDisplayMedia.h"

class QUrl;
class QWebEnginePage;
class QWebEngineProfile;

struct TPermissionHandlers {
  // Runs before each grant of camera, microphone or a shared screen, with the asking origin.
  std::function<void(const QString& origin)> OnMediaGrant;
  // A request to share a screen or a window, to be answered by the user. Refused when this is
  // empty, or when every copy of the request is dropped unanswered.
  std::function<void(const TCefDisplayMediaRequest&)> OnDisplayMedia;
  // A frame of `origin` asks to show notifications; answered once. Denied when this is empty.
  std::function<void(const QString& origin, std::function<void(bool grant)> answer)>
      OnNotifications;
};

// Answers every permission request of `page` for as long as it lives.
void ConnectPermissions(QWebEnginePage* page, TPermissionHandlers handlers);

// Camera and microphone granted to the origin of `url` ahead of any request of its own, in
// `page`'s profile, as a browser has them for a site the user allowed: the origin's documents
// find them granted (permissions, device labels, host candidates). Nothing is opened: a page
// still asks before it captures. Withdrawing takes the grant back where the engine allows it.
void GrantMediaAhead(QWebEnginePage* page, const QUrl& url);
void WithdrawMediaAhead(QWebEnginePage* page, const QUrl& url);

// What the profile's pages were granted is kept for the run only, never across runs.
void KeepPermissionsForTheRun(QWebEngineProfile* profile);

// Refuses every permission request of `page`: camera, microphone, screen and the rest.
void DenyPermissions(QWebEnginePage* page);
