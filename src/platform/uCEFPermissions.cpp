#include "uCEFPermissions.h"

#include <QWebEnginePage>
#include <QtGlobal>

// Qt 6.8 replaced the page's feature requests with permission objects and deprecated the old
// ones; Qt 6.4 has only the old ones. Both give the same answers.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)

#include <QWebEnginePermission>

void ConnectPermissions(QWebEnginePage* page, std::function<void()> onMediaGrant) {
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [onMediaGrant = std::move(onMediaGrant)](QWebEnginePermission permission) {
                     switch (permission.permissionType()) {
                       case QWebEnginePermission::PermissionType::MediaAudioCapture:
                       case QWebEnginePermission::PermissionType::MediaVideoCapture:
                       case QWebEnginePermission::PermissionType::MediaAudioVideoCapture:
                         if (onMediaGrant) onMediaGrant();
                         permission.grant();
                         return;
                       default:
                         permission.deny();
                         return;
                     }
                   });
}

#else

void ConnectPermissions(QWebEnginePage* page, std::function<void()> onMediaGrant) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, onMediaGrant = std::move(onMediaGrant)](const QUrl& origin,
                                                                  QWebEnginePage::Feature feature) {
                     const bool media = feature == QWebEnginePage::MediaAudioCapture ||
                                        feature == QWebEnginePage::MediaVideoCapture ||
                                        feature == QWebEnginePage::MediaAudioVideoCapture;
                     if (media && onMediaGrant) onMediaGrant();
                     page->setFeaturePermission(origin, feature,
                                                media ? QWebEnginePage::PermissionGrantedByUser
                                                      : QWebEnginePage::PermissionDeniedByUser);
                   });
}

#endif
