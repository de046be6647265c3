#include "uCEFSoftwareDrawing.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QString>

namespace {

QtMessageHandler PreviousHandler = nullptr;

// What Qt says when the engine's start-up asks for an OpenGL context and there is none, and,
// from Qt WebEngine 6.10 on, when its probe for the GPU's vendor finds no OpenGL or Vulkan.
constexpr const char* NoGpuWarnings[] = {
    "QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled",
    "QXcbIntegration: Cannot create platform offscreen surface, neither GLX nor EGL are enabled",
    "QRhiGles2: Failed to create temporary context",
    "QRhiGles2: Failed to create context",
    "Failed to create platform Vulkan instance",
    "Unable to detect GPU vendor.",
};
constexpr char NoVulkanWarning[] = "Failed to create Vulkan instance: ";  // and a code

bool IsNoGpuWarning(const QString& message) {
  for (const char* warning : NoGpuWarnings)
    if (message == QLatin1String(warning)) return true;
  return message.startsWith(QLatin1String(NoVulkanWarning));
}

void DropNoOpenGLWarning(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type == QtWarningMsg && IsNoGpuWarning(message)) return;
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
  // 50 MB. Without a GL integration the context is not made (Qt says so, expectedly; and
  // Qt WebEngine 6.10's probe for the GPU's vendor, which lunvar does not draw with, too).
  if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    PreviousHandler = qInstallMessageHandler(DropNoOpenGLWarning);
  }
}
