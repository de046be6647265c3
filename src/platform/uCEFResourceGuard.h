#pragma once
// The program's own resources (the qrc: scheme) are not for web pages: no navigation to them and
// no subresource from them. The engine serves qrc: to any page by default.

#include <QWebEngineUrlRequestInterceptor>

class QUrl;

bool IsProgramResource(const QUrl& url);

// Blocks every request for a program resource; nothing the program shows comes from one.
class TResourceGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
