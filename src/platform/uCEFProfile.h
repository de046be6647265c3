#pragma once
// The profile whose stores are kept on disk, made in whichever way the engine allows.

#include <QString>

class QWebEngineProfile;

// A profile named `name` that keeps its storage (local storage, cookies, permissions) in
// `storagePath` and its disk HTTP cache in `cachePath`, persistent cookies included.
QWebEngineProfile* NewStoredProfile(const QString& name, const QString& storagePath,
                                    const QString& cachePath);
