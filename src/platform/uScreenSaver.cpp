#include "uScreenSaver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "uSessionBus.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(Service, Path, Service, method);
}

void UnInhibit(quint32 cookie) {
  QDBusMessage message = Call(QStringLiteral("UnInhibit"));
  message << cookie;
  // Waits briefly, so that the release is on the bus even when the program ends right after.
  QDBusConnection::sessionBus().call(message, QDBus::Block, 1000);
}

}  // namespace

void TScreenSaverInhibitor::Inhibit() {
  FWanted = true;
  if (FPending || FHeld || !SessionBusExists()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage message = Call(QStringLiteral("Inhibit"));
  message << QStringLiteral("lunvar") << QStringLiteral("A call is in progress");
  FPending = true;
  // Asynchronous, so that a slow or missing service never holds up the page.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    FPending = false;
    const QDBusPendingReply<quint32> reply = *w;
    if (reply.isError()) return;
    FHeld = true;
    FCookie = reply.value();
    if (!FWanted) Release();  // released while the answer was on its way
  });
}

void TScreenSaverInhibitor::Release() {
  FWanted = false;
  if (!FHeld) return;
  FHeld = false;
  UnInhibit(FCookie);
}
