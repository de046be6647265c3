/*
 * Builds the closeSelf handler from its embedded script; an unreadable resource gives an empty
 * source.
 */
#include "uMyV8Handler.h"

#include <QFile>

namespace {

QString HandlerSource() {
  QFile file(QStringLiteral(":/bridge/uMyV8Handler.js"));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

TMyV8Handler::TMyV8Handler() : TCefv8HandlerOwn(HandlerSource()) {}
