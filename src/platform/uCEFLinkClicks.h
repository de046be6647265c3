#pragma once
// The links a user clicked and the frame the user last pressed a button or a key in, as the link
// script reports them: the engine reports a script's navigation as a link click and does not say
// which frame opens a window; these tell.

#include <QString>
#include <QUrl>

#include "uCEFProcessMessage.h"

class TLinkClicks {
 public:
  // The link script's messages, and the script itself for the given tag. CaptureName is also
  // the page world's event that a window's page took camera or microphone, ShareCallName its
  // event that a window's page calls getDisplayMedia.
  static const QString MessageName, ActivationName, CaptureName, ShareCallName;
  static QString Script(const QString& tag);

  // Takes in a message of the link script; false for any other message.
  bool Receive(const TCefProcessMessageRef& message, qint64 nowMs);
  void Clicked(const QString& url, qint64 nowMs);
  // The origin of the frame that the user last pressed a button or a key in; empty before that.
  const QString& ActivatedOrigin() const { return FActivatedOrigin; }
  // Whether the user clicked a link to `url` just now; a click counts once.
  bool Take(const QUrl& url, qint64 nowMs);

 private:
  QUrl FUrl;
  qint64 FAtMs = 0;
  QString FActivatedOrigin;
};
