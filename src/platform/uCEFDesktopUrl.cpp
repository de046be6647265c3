/*
 * Scheme checks for which addresses may go to the desktop and which the engine shows itself.
 */
#include "uCEFDesktopUrl.h"

#include <QStringList>

bool DesktopMayOpen(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool EngineShowsScheme(const QUrl& url) {
  static const QStringList shown = {QStringLiteral("http"),       QStringLiteral("https"),
                                    QStringLiteral("about"),      QStringLiteral("data"),
                                    QStringLiteral("blob"),       QStringLiteral("file"),
                                    QStringLiteral("filesystem"), QStringLiteral("javascript")};
  // The scheme is lowercased first, so HTTPS passes, while an unlisted scheme such as mailto
  // fails.
  return shown.contains(url.scheme().toLower());
}
