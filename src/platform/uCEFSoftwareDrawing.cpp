#include "uCEFSoftwareDrawing.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QString>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// What Qt says when the engine's start-up asks for an OpenGL context and there is none.
constexpr char NoOpenGLWarning[] =
    "QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled";

void DropNoOpenGLWarning(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String(NoOpenGLWarning)) return;
  PreviousHandler(type, context, message);
}

}  // namespace

void UseSoftwareDrawing() {
  // Qt Quick puts the engine's frames on screen with its software renderer: no OpenGL
  // context, and the window is never made again for a texture-drawn child.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Nothing then draws with OpenGL, yet the engine's start-up makes a context that it never
  // uses. On the software GL driver that costs tens of milliseconds of every start and some
  // 50 MB. Without a GL integration the context is not made (Qt says so, expectedly).
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    PreviousHandler = qInstallMessageHandler(DropNoOpenGLWarning);
  }
}
