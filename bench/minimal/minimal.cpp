// The smallest Qt WebEngine window that shows a page: what the engine costs by itself.
// Engine switches come from QTWEBENGINE_CHROMIUM_FLAGS, set by the benchmark.

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: minimal <address>\n");
    return 2;
  }
  // Qt WebEngine wants this before the application exists; lunvar sets it too.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  // Same size as lunvar's window, so both render the same area.
  view.resize(800, 450);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
