#pragma once
// What a page may use: camera and microphone, at once and from any frame; nothing else.

#include <functional>

class QWebEnginePage;

// Answers every permission request of `page` for as long as it lives. `onMediaGrant` runs
// before each camera or microphone grant.
void ConnectPermissions(QWebEnginePage* page, std::function<void()> onMediaGrant);
