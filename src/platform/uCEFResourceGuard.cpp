/*
 * Matches qrc: URLs without regard to case, and has the interceptor block every request for one.
 */
#include "uCEFResourceGuard.h"

#include <QUrl>

bool IsProgramResource(const QUrl& url) {
  return url.scheme().compare(QStringLiteral("qrc"), Qt::CaseInsensitive) == 0;
}

void TResourceGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (IsProgramResource(info.requestUrl())) info.block(true);
}
