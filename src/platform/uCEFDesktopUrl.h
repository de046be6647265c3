#pragma once
// Which addresses the engine shows itself, and which the desktop may be handed.

#include <QUrl>

// http, https and mailto with something to open: nothing else ever reaches the desktop, whatever
// handler it has registered for a scheme.
bool DesktopMayOpen(const QUrl& url);

// The schemes a page or frame may navigate to in the engine. The engine hands any other scheme
// to the desktop, which would start whatever program is registered for it.
bool EngineShowsScheme(const QUrl& url);
