// The smallest Qt WebEngine window that shows a page: what the engine costs by itself.
// Engine switches come from QTWEBENGINE_CHROMIUM_FLAGS, set by the benchmark. Like lunvar, it
// grants camera and microphone and plays media without a click, so that the call benchmark
// can run here too; nothing of that runs for a page that uses no media.

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: minimal <address>\n");
    return 2;
  }
  // Qt WebEngine wants this before the application exists; lunvar sets it too.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineProfile::defaultProfile()->settings()->setAttribute(
      QWebEngineSettings::PlaybackRequiresUserGesture, false);
  QWebEngineView view;
  QWebEnginePage* page = view.page();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [](QWebEnginePermission permission) {
                     const auto type = permission.permissionType();
                     if (type == QWebEnginePermission::PermissionType::MediaAudioCapture ||
                         type == QWebEnginePermission::PermissionType::MediaVideoCapture ||
                         type == QWebEnginePermission::PermissionType::MediaAudioVideoCapture)
                       permission.grant();
                     else
                       permission.deny();
                   });
#else
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     const bool media = feature == QWebEnginePage::MediaAudioCapture ||
                                        feature == QWebEnginePage::MediaVideoCapture ||
                                        feature == QWebEnginePage::MediaAudioVideoCapture;
                     page->setFeaturePermission(origin, feature,
                                                media ? QWebEnginePage::PermissionGrantedByUser
                                                      : QWebEnginePage::PermissionDeniedByUser);
                   });
#endif
  // Same size as lunvar's window, so both render the same area.
  view.resize(800, 450);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
