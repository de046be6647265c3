#pragma once
// What a page may use: camera and microphone, at once and from any frame; a screen or a window,
// only once the user has said so; nothing else.

#include <functional>

#include "uCEFDisplayMedia.h"

class QWebEnginePage;

struct TPermissionHandlers {
  // Runs before each grant of camera, microphone or a shared screen.
  std::function<void()> OnMediaGrant;
  // A request to share a screen or a window, to be answered by the user. Refused when this is
  // empty, or when every copy of the request is dropped unanswered.
  std::function<void(const TCefDisplayMediaRequest&)> OnDisplayMedia;
};

// Answers every permission request of `page` for as long as it lives.
void ConnectPermissions(QWebEnginePage* page, TPermissionHandlers handlers);
