/*
 * Opens an address with the desktop's default handler only when DesktopMayOpen accepts it.
 */
#include "uCEFDesktop.h"

#include <QDesktopServices>
#include <QUrl>

#include "uCEFDesktopUrl.h"

bool OpenInDesktop(const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  if (!DesktopMayOpen(address)) return false;
  return QDesktopServices::openUrl(address);
}
