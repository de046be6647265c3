#include "uCEFProfile.h"

#include <QWebEngineProfile>

// Qt WebEngine 6.9 builds a profile with its folders given up front; before that a named profile
// starts in the engine's default folder and is moved, and writes its preferences there first.
// Debian's backport of 6.10 calls itself 6.8.2 (it is built on Qt 6.8), so the builder's header
// tells, not QT_VERSION.
#if __has_include(<QtWebEngineCore/qwebengineprofilebuilder.h>)

#include <QtWebEngineCore/qwebengineprofilebuilder.h>

QWebEngineProfile* NewStoredProfile(const QString& name, const QString& storagePath,
                                    const QString& cachePath) {
  QWebEngineProfileBuilder builder;
  builder.setPersistentStoragePath(storagePath)
      .setCachePath(cachePath)
      .setHttpCacheType(QWebEngineProfile::DiskHttpCache)
      .setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  return builder.createProfile(name);
}

#else

QWebEngineProfile* NewStoredProfile(const QString& name, const QString& storagePath,
                                    const QString& cachePath) {
  auto* profile = new QWebEngineProfile(name);
  profile->setPersistentStoragePath(storagePath);
  profile->setCachePath(cachePath);
  profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  return profile;
}

#endif
