#include "uCEFSettings.h"

#include <QByteArray>
#include <cstring>

bool StartupSettingOn(const char* name) {
  const QByteArray value = qgetenv(name);
  return value == "1" || value == "true";
}

QStringList EngineSwitches(bool enableMediaStream, bool enableSpeechInput, bool runningAsRoot) {
  QStringList switches = {QStringLiteral("--enable-accelerated-plugins"),
                          QStringLiteral("--enable-system-flash")};
  if (enableMediaStream) switches << QStringLiteral("--enable-media-stream=1");
  if (enableSpeechInput) switches << QStringLiteral("--enable-speech-input=1");
  switches << QStringLiteral("--disable-gpu") << QStringLiteral("--disable-gpu-compositing");
  // Every site in a renderer of its own, as desktop Chromium runs them: a frame of another site
  // can then neither freeze nor crash the page, nor hold it up with a dialog.
  switches << QStringLiteral("--site-per-process");
  // Without the sandbox the zygotes only cost start time and memory. With it, only the
  // sandboxed zygote is needed: the other one would host only unsandboxed helpers, which the
  // browser can start itself when they are wanted, so start-up waits for one zygote, not two.
  if (runningAsRoot)
    switches << QStringLiteral("--no-sandbox") << QStringLiteral("--no-zygote");
  else
    switches << QStringLiteral("--no-unsandboxed-zygote");
  return switches;
}

QString EngineFlags(const QStringList& switches, const QString& existingFlags) {
  QString flags = switches.join(u' ');
  if (!existingFlags.trimmed().isEmpty()) flags += u' ' + existingFlags.trimmed();
  return flags;
}

bool IsEngineHelperStart(int argc, const char* const* argv) {
  for (int i = 1; i < argc && argv[i]; ++i)
    if (std::strncmp(argv[i], "--type=", 7) == 0) return true;
  return false;
}
