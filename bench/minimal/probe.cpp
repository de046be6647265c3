// The minimal window plus what lunvar adds around the engine, each switched on from the
// environment, to tell which of them costs start time or memory:
//   PROBE_DISK_PROFILE=1  a named profile on disk under $HOME (storage, disk HTTP cache, cookies)
//   PROBE_SCRIPT=1        a script injected at document creation in every frame
//   PROBE_CONSOLE=1       the page's console messages handed to the program

#include <QApplication>
#include <QDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace {

bool On(const char* name) { return qEnvironmentVariable(name) == QStringLiteral("1"); }

class Page : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  int Messages = 0;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                const QString&) override {
    Messages += message.size() > 0;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: probe <address>\n");
    return 2;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  if (On("PROBE_DISK_PROFILE")) {
    const QString dir = QDir::homePath() + QStringLiteral("/probe");
    profile = new QWebEngineProfile(QStringLiteral("Probe"), &app);
    profile->setPersistentStoragePath(dir + QStringLiteral("/User Data"));
    profile->setCachePath(dir + QStringLiteral("/cache"));
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  if (On("PROBE_SCRIPT")) {
    QWebEngineScript script;
    script.setName(QStringLiteral("probe"));
    script.setSourceCode(QStringLiteral(
        "(function(){const post=console.debug.bind(console);"
        "globalThis.closeSelf=function(k){post('tag:'+String(k));return 'x';};})();"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    profile->scripts()->insert(script);
  }
  QWebEngineView view;
  view.resize(800, 450);
  if (On("PROBE_CONSOLE") || profile != QWebEngineProfile::defaultProfile())
    view.setPage(new Page(profile, &view));
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
