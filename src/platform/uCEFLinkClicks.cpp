/*
 * Prepares the renderer script with its message names filled in, and pairs a reported link click
 * with the navigation that follows it. Receive takes click and activation messages, Clicked stores
 * the last click's address and time, and Take matches one navigation against that click and uses
 * it up.
 */
#include "uCEFLinkClicks.h"

#include <QFile>

#include "uCEFJavaScript.h"

namespace {

// The navigation follows its click at once; the bound only keeps a click that went nowhere (its
// default prevented) from counting for a later navigation by script.
constexpr qint64 ClickToNavigationMs = 2000;

}  // namespace

const QString TLinkClicks::MessageName = QStringLiteral("lv_link_click");
const QString TLinkClicks::ActivationName = QStringLiteral("lv_user_activation");
const QString TLinkClicks::CaptureName = QStringLiteral("lv_media_capture");
const QString TLinkClicks::ShareCallName = QStringLiteral("lv_display_media");

QString TLinkClicks::Script(const QString& tag) {
  QFile file(QStringLiteral(":/platform/cefRendererLinks.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString script = QString::fromUtf8(file.readAll());
  // Each placeholder is replaced by a quoted literal, so the script stays valid even if a name
  // holds quotes or line breaks.
  script.replace(QStringLiteral("\"%TAG%\""), JavaScriptStringLiteral(tag));
  script.replace(QStringLiteral("\"%NAME%\""), JavaScriptStringLiteral(MessageName));
  script.replace(QStringLiteral("\"%ACTIVATION%\""), JavaScriptStringLiteral(ActivationName));
  script.replace(QStringLiteral("\"%CAPTURE%\""), JavaScriptStringLiteral(CaptureName));
  script.replace(QStringLiteral("\"%SHARE%\""), JavaScriptStringLiteral(ShareCallName));
  return script;
}

bool TLinkClicks::Receive(const TCefProcessMessageRef& message, qint64 nowMs) {
  if (message.Name() == MessageName) {
    Clicked(message.ArgumentList().GetString(0), nowMs);
    return true;
  }
  if (message.Name() == ActivationName) {
    FActivatedOrigin = message.ArgumentList().GetString(0);
    return true;
  }
  return false;
}

void TLinkClicks::Clicked(const QString& url, qint64 nowMs) {
  FUrl = QUrl(url);
  FAtMs = nowMs;
}

bool TLinkClicks::Take(const QUrl& url, qint64 nowMs) {
  if (FUrl.isEmpty() || url.isEmpty()) return false;
  // Fragments are ignored: a click on page#a matches a navigation to page#b within 2000 ms, but
  // not one at 2001 ms or one timed before the click.
  const bool clicked = nowMs >= FAtMs && nowMs - FAtMs <= ClickToNavigationMs &&
                       FUrl.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment);
  if (clicked) FUrl.clear();
  return clicked;
}
