#include "uCEFPermissions.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtGlobal>
#include <utility>

namespace {

QString OriginOf(const QUrl& url) {
  return url
      .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
      .toString();
}

// A frame of another site than the page's may not ask: the engine does not say whether the
// page allowed it to.
bool FromThePagesSite(const QWebEnginePage* page, const QUrl& origin) {
  return OriginOf(page->url()) == OriginOf(origin);
}

void Ask(const TPermissionHandlers& handlers, const TCefDisplayMediaRequest& request) {
  if (handlers.OnDisplayMedia) handlers.OnDisplayMedia(request);
}

}  // namespace

// Qt 6.8 replaced the page's feature requests with permission objects and deprecated the old
// ones, and lets the user choose a screen or a window; Qt 6.4 has only the old requests, and
// shares the whole screen. Both give the same answers otherwise.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

#include <QWebEngineDesktopMediaRequest>
#include <QWebEnginePermission>
#include <QWebEngineProfile>

namespace {

QStringList Names(const QAbstractListModel* model) {
  QStringList names;
  for (int row = 0; model && row < model->rowCount(); ++row)
    names << model->data(model->index(row), Qt::DisplayRole).toString();
  return names;
}

constexpr QWebEnginePermission::PermissionType MediaTypes[] = {
    QWebEnginePermission::PermissionType::MediaAudioCapture,
    QWebEnginePermission::PermissionType::MediaVideoCapture};

// The origin granted ahead, kept on the page for as long as the grant stands.
constexpr char StandingGrant[] = "lunvarMediaGrantedAhead";

void Grant(QWebEnginePage* page, const QUrl& origin) {
  for (const auto type : MediaTypes) page->profile()->queryPermission(origin, type).grant();
}

// Qt WebEngine 6.10 drops the origin's microphone grant when a frame of that origin is made; so
// the standing grant is given again once the page and the frames it loads with are there.
void RenewMediaAheadAtLoads(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [page] {
    const QUrl origin = page->property(StandingGrant).toUrl();
    if (origin.isValid() && OriginOf(page->url()) == OriginOf(origin)) Grant(page, origin);
  });
}

}  // namespace

void ConnectPermissions(QWebEnginePage* page, TPermissionHandlers handlers) {
  auto shared = std::make_shared<TPermissionHandlers>(std::move(handlers));
  // Every answer is the program's in this run, as on Qt 6.4: one kept on disk would report
  // notifications granted where the desktop no longer has the service.
  page->profile()->setPersistentPermissionsPolicy(
      QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
  RenewMediaAheadAtLoads(page);
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [page, shared](QWebEnginePermission permission) {
                     switch (permission.permissionType()) {
                       case QWebEnginePermission::PermissionType::MediaAudioCapture:
                       case QWebEnginePermission::PermissionType::MediaVideoCapture:
                       case QWebEnginePermission::PermissionType::MediaAudioVideoCapture:
                         if (shared->OnMediaGrant)
                           shared->OnMediaGrant(OriginOf(permission.origin()));
                         permission.grant();
                         return;
                       // The user's say comes with the choice of what to share, next.
                       case QWebEnginePermission::PermissionType::DesktopVideoCapture:
                       case QWebEnginePermission::PermissionType::DesktopAudioVideoCapture:
                         if (FromThePagesSite(page, permission.origin()))
                           permission.grant();
                         else
                           permission.deny();
                         return;
                       case QWebEnginePermission::PermissionType::Notifications:
                         if (!shared->OnNotifications) return permission.deny();
                         shared->OnNotifications(OriginOf(permission.origin()),
                                                 [permission](bool grant) mutable {
                                                   if (grant)
                                                     permission.grant();
                                                   else
                                                     permission.deny();
                                                 });
                         return;
                       default:
                         permission.deny();
                         return;
                     }
                   });
  QObject::connect(page, &QWebEnginePage::desktopMediaRequested, page,
                   [page, shared](const QWebEngineDesktopMediaRequest& request) {
                     const QPointer<QWebEnginePage> alive(page);
                     const QStringList screens = Names(request.screensModel());
                     const QStringList windows = Names(request.windowsModel());
                     Ask(*shared,
                         TCefDisplayMediaRequest(
                             OriginOf(page->url()), screens + windows,
                             [alive, request, shared, screens = screens.size()](int i) {
                               if (!alive) return;
                               if (shared->OnMediaGrant)
                                 shared->OnMediaGrant(OriginOf(alive->url()));
                               if (i < screens)
                                 request.selectScreen(request.screensModel()->index(i));
                               else
                                 request.selectWindow(request.windowsModel()->index(i - screens));
                             },
                             [alive, request] {
                               if (alive) request.cancel();
                             }));
                   });
}

void GrantMediaAhead(QWebEnginePage* page, const QUrl& url) {
  if (!page || !url.isValid()) return;
  const QUrl origin(OriginOf(url));
  page->setProperty(StandingGrant, origin);
  Grant(page, origin);
}

void WithdrawMediaAhead(QWebEnginePage* page, const QUrl& url) {
  if (!page || !url.isValid()) return;
  const QUrl origin(OriginOf(url));
  page->setProperty(StandingGrant, QVariant());
  for (const auto type : MediaTypes) page->profile()->queryPermission(origin, type).reset();
}

// A profile on disk would keep every grant in its folder by default, any origin's.
void KeepPermissionsForTheRun(QWebEngineProfile* profile) {
  profile->setPersistentPermissionsPolicy(
      QWebEngineProfile::PersistentPermissionsPolicy::StoreInMemory);
}

void DenyPermissions(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [](QWebEnginePermission permission) { permission.deny(); });
  QObject::connect(page, &QWebEnginePage::desktopMediaRequested, page,
                   [](const QWebEngineDesktopMediaRequest& request) { request.cancel(); });
}

#else

namespace {

// This engine ends the page's open request to share with a refusal of a frame of another site
// made while the page's waits for the user. So such refusals wait for the user's answer.
struct TWaitingShares {
  int Open = 0;
  QList<std::function<void()> > Refusals;

  void Answered() {
    if (--Open > 0) return;
    const auto refusals = std::exchange(Refusals, {});
    for (const auto& refuse : refusals) refuse();
  }
};

}  // namespace

void ConnectPermissions(QWebEnginePage* page, TPermissionHandlers handlers) {
  auto shared = std::make_shared<TPermissionHandlers>(std::move(handlers));
  auto shares = std::make_shared<TWaitingShares>();
  QObject::connect(
      page, &QWebEnginePage::featurePermissionRequested, page,
      [page, shared, shares](const QUrl& origin, QWebEnginePage::Feature feature) {
        const QPointer<QWebEnginePage> alive(page);
        const auto answer = [alive, origin, feature](bool grant) {
          if (alive)
            alive->setFeaturePermission(origin, feature,
                                        grant ? QWebEnginePage::PermissionGrantedByUser
                                              : QWebEnginePage::PermissionDeniedByUser);
        };
        switch (feature) {
          case QWebEnginePage::MediaAudioCapture:
          case QWebEnginePage::MediaVideoCapture:
          case QWebEnginePage::MediaAudioVideoCapture:
            if (shared->OnMediaGrant) shared->OnMediaGrant(OriginOf(origin));
            return answer(true);
          // This engine shares only the whole screen, and with audio or without.
          case QWebEnginePage::DesktopVideoCapture:
            if (!FromThePagesSite(page, origin)) {
              if (shares->Open > 0) return shares->Refusals.append([answer] { answer(false); });
              return answer(false);
            }
            ++shares->Open;
            return Ask(*shared,
                       TCefDisplayMediaRequest(
                           OriginOf(origin),
                           {QCoreApplication::translate("TShareScreenForm", "Entire screen")},
                           [shared, shares, answer, origin](int) {
                             if (shared->OnMediaGrant) shared->OnMediaGrant(OriginOf(origin));
                             answer(true);
                             shares->Answered();
                           },
                           [shares, answer] {
                             answer(false);
                             shares->Answered();
                           }));
          case QWebEnginePage::Notifications:
            if (!shared->OnNotifications) return answer(false);
            return shared->OnNotifications(OriginOf(origin), answer);
          default:
            return answer(false);
        }
      });
}

void GrantMediaAhead(QWebEnginePage* page, const QUrl& url) {
  if (!page || !url.isValid()) return;
  page->setFeaturePermission(QUrl(OriginOf(url)), QWebEnginePage::MediaAudioVideoCapture,
                             QWebEnginePage::PermissionGrantedByUser);
}

// This engine cannot take a media grant back: the origin keeps it for the run.
void WithdrawMediaAhead(QWebEnginePage*, const QUrl&) {}

// This engine keeps permissions in memory only.
void KeepPermissionsForTheRun(QWebEngineProfile*) {}

void DenyPermissions(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                QWebEnginePage::PermissionDeniedByUser);
                   });
}

#endif
