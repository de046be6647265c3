#include "uCEFNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QWebEngineNotification>
#include <QWebEngineProfile>

#include "uSessionBus.h"

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// An answer that does not come in this time is none: the page falls back to its own.
constexpr int ReplyMs = 5000;
// The protocol's reason for a notification closed by CloseNotification.
constexpr uint ClosedByCall = 3;

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(Service, Path, Service, method);
}

QString OriginOf(const QUrl& url) {
  return url
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString();
}

}  // namespace

TCefNotifications::TCefNotifications(QObject* parent) : QObject(parent) {}

TCefNotifications::~TCefNotifications() {
  for (const auto& [_, shown] : FShown)
    if (shown.Id) Withdraw(shown.Id);
}

void TCefNotifications::Attach(QWebEngineProfile* profile) {
  const QPointer<TCefNotifications> alive(this);
  profile->setNotificationPresenter([alive](std::unique_ptr<QWebEngineNotification> notification) {
    if (alive) alive->Present(std::move(notification));
  });
}

void TCefNotifications::Probe(std::function<void(bool)> done) {
  // Only a bus that is there: asking for one without it could start a daemon.
  if (!SessionBusExists()) return done(false);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return done(false);
  if (!FListening) {
    // The service's answers about the notifications it shows.
    FListening = bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                             SLOT(ActionInvoked(uint, QString))) &&
                 bus.connect(Service, Path, Service, QStringLiteral("NotificationClosed"), this,
                             SLOT(NotificationClosed(uint, uint)));
  }
  // Asynchronous, so that a slow or missing service never holds up the page; an activatable
  // service is started by the bus for this call, as for any client.
  auto* watcher = new QDBusPendingCallWatcher(
      bus.asyncCall(Call(QStringLiteral("GetCapabilities")), ReplyMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, done](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            if (reply.isError()) return done(false);
            FMarkup = reply.value().contains(QStringLiteral("body-markup"));
            done(true);
          });
}

TCefPermissionRequest TCefNotifications::PermissionRequest(const QString& origin,
                                                           std::function<void(bool)> engineAnswer) {
  const QPointer<TCefNotifications> alive(this);
  return TCefPermissionRequest(origin, [alive, origin, engineAnswer](bool grant) {
    if (!grant || !alive) return engineAnswer(false);
    alive->Probe([alive, origin, engineAnswer](bool available) {
      if (available && alive) alive->FAllowed.insert(origin);
      engineAnswer(available && alive);
    });
  });
}

void TCefNotifications::ShowOwn(const QString& title, const QString& body,
                                std::function<void(bool)> done) {
  Probe([this, title, body, done](bool available) {
    if (!available) return done(false);
    Notify(title, body, 0, false, [done](uint id) { done(id != 0); });
  });
}

void TCefNotifications::Notify(const QString& title, const QString& body, uint replaces, bool page,
                               std::function<void(uint)> done) {
  QDBusMessage message = Call(QStringLiteral("Notify"));
  // The summary is plain text by the protocol; the body is, once escaped for a service that
  // reads markup in it.
  message << QStringLiteral("Lunvar") << replaces << QStringLiteral("lunvar") << title
          << (FMarkup ? body.toHtmlEscaped() : body)
          << (page ? QStringList{QStringLiteral("default"), tr("Open")} : QStringList())
          << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("lunvar")}} << -1;
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, ReplyMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    done(reply.isError() ? 0 : reply.value());
  });
}

void TCefNotifications::Withdraw(uint id) {
  QDBusMessage message = Call(QStringLiteral("CloseNotification"));
  message << id;
  QDBusConnection::sessionBus().asyncCall(message, ReplyMs);
}

void TCefNotifications::Present(std::unique_ptr<QWebEngineNotification> notification) {
  // Only what the program granted in this run: a grant the engine kept from elsewhere is none.
  if (!notification || !FAllowed.contains(OriginOf(notification->origin()))) return;
  QWebEngineNotification* key = notification.get();
  // One with the same tag replaces the one shown.
  uint replaces = 0;
  for (auto it = FShown.begin(); it != FShown.end(); ++it) {
    if (!it->second.Withdrawn && it->second.Id && key->matches(it->first)) {
      replaces = it->second.Id;
      FShown.erase(it);
      break;
    }
  }
  FShown[key].Notification = std::move(notification);
  connect(key, &QWebEngineNotification::closed, this, [this, key] {
    // The page's close(): withdrawn from the desktop.
    const auto it = FShown.find(key);
    if (it == FShown.end()) return;
    if (!it->second.Id) {
      it->second.Withdrawn = true;
      return;
    }
    Withdraw(it->second.Id);
    FShown.erase(it);
  });
  Notify(key->title(), key->message(), replaces, true, [this, key](uint id) {
    const auto it = FShown.find(key);
    if (it == FShown.end()) {
      if (id) Withdraw(id);
      return;
    }
    if (!id || it->second.Withdrawn) {
      if (id) Withdraw(id);
      FShown.erase(it);
      return;
    }
    it->second.Id = id;
    key->show();
  });
}

void TCefNotifications::ActionInvoked(uint id, const QString& action) {
  if (action != QStringLiteral("default")) return;
  for (auto& [notification, shown] : FShown) {
    if (shown.Id != id) continue;
    notification->click();
    if (OnClick) OnClick();
    return;
  }
}

void TCefNotifications::NotificationClosed(uint id, uint reason) {
  if (reason == ClosedByCall) return;
  for (auto it = FShown.begin(); it != FShown.end(); ++it) {
    if (it->second.Id != id) continue;
    // Dismissed or expired on the desktop: the page hears of it.
    auto notification = std::move(it->second.Notification);
    FShown.erase(it);
    notification->close();
    return;
  }
}
