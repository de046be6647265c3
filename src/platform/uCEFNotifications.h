#pragma once
// Desktop notifications through the session's org.freedesktop.Notifications service (Qt DBus):
// the page's own (the engine's notifications of origins granted in this run) and the program's.
// Without a session bus or without the service nothing is shown and no bus is ever started.

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "uCEFPageRequests.h"

class QWebEngineNotification;
class QWebEngineProfile;

class TCefNotifications : public QObject {
  Q_OBJECT

 public:
  explicit TCefNotifications(QObject* parent = nullptr);
  ~TCefNotifications() override;  // withdraws what it shows

  // Presents the profile's notifications from now on.
  void Attach(QWebEngineProfile* profile);
  // A page's request for the permission, to be answered by the program: a grant reaches the
  // engine only where the desktop has the service (otherwise "denied", so the page can fall back).
  TCefPermissionRequest PermissionRequest(const QString& origin,
                                          std::function<void(bool)> engineAnswer);
  // One of the program's own; done(false) where it cannot be shown.
  void ShowOwn(const QString& title, const QString& body, std::function<void(bool)> done);

  // The user clicked one of the page's notifications (the page heard of it already).
  std::function<void()> OnClick;

 private Q_SLOTS:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  struct TShown {
    std::unique_ptr<QWebEngineNotification> Notification;
    uint Id = 0;
    bool Withdrawn = false;  // the page closed it before the service gave its id
  };
  // Whether the service is there (and what it shows), asked of it each time: it can come and go.
  void Probe(std::function<void(bool)> done);
  void Present(std::unique_ptr<QWebEngineNotification> notification);
  // A page's notification has the default action, a click on it.
  void Notify(const QString& title, const QString& body, uint replaces, bool page,
              std::function<void(uint)> done);
  void Withdraw(uint id);

  QSet<QString> FAllowed;  // origins granted in this run
  bool FMarkup = false;    // the service reads markup in the body
  bool FListening = false;
  std::map<QWebEngineNotification*, TShown> FShown;
};
