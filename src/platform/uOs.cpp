/*
 * Reads facts about the running process from /proc and the file system, and routes the process's
 * end through ExitProcess, with an optional hook. Termination signals become a byte in a
 * non-blocking pipe. Once SetTerminationHandler has a pipe and an application, a socket notifier
 * drains it and runs the latest handler on the main thread. A signal that comes earlier waits in
 * the pipe.
 */
#include "uOs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>

namespace {

QByteArray ModuleFileBytes() {
  // No fixed buffer: a deep install folder must not be cut short.
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // A result as long as the buffer may be cut off, and readlink does not say, so only a shorter
    // one is kept; the buffer goes 256, 512 and so on.
    if (static_cast<size_t>(n) < buffer.size()) return QByteArray(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::function<void(int)> ExitHook;
// Set by the first ExitProcess and never cleared.
bool Exiting = false;

}  // namespace

QString GetModuleFileName() { return QFile::decodeName(ModuleFileBytes()); }

bool ModuleFileNameIsText() {
  const QByteArray bytes = ModuleFileBytes();
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString DataFolder(const QString& exeDir) {
  // Falls back to GenericDataLocation plus lunvar/ even when that folder does not exist yet.
  if (access(QFile::encodeName(exeDir).constData(), W_OK) == 0) return exeDir;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/lunvar/");
}

bool LockFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("lunvar.lock")));
  // Kept open until the process ends, which releases the lock even after a crash.
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Non-blocking: a second instance gets false at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  close(fd);
  return false;
}

QString ParamStr(int index) {
  QFile cmdline(QStringLiteral("/proc/self/cmdline"));
  if (index < 0 || !cmdline.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> args = cmdline.readAll().split('\0');
  // The file ends with a NUL, so split() leaves one empty entry past the last argument.
  if (index >= args.size() - 1) return {};
  return QFile::decodeName(args[index]);
}

void ExitProcess(int exitCode) {
  if (Exiting) return;
  Exiting = true;
  // With no hook the process ends here, running no destructors or atexit handlers.
  if (!ExitHook) _exit(exitCode);
  // Exiting stays set while the hook runs, so an ExitProcess from inside it returns at once.
  ExitHook(exitCode);
}

void SetExitHook(std::function<void(int)> hook) { ExitHook = std::move(hook); }

bool ExitUnderWay() { return Exiting; }

namespace {

int WakePipe[2] = {-1, -1};
std::function<void()> TerminationHandler;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // With the pipe full, the write fails instead of blocking; a byte already waiting wakes the loop
  // anyway.
  [[maybe_unused]] const ssize_t n = write(WakePipe[1], &byte, 1);
  errno = saved;
}

void Drain() {
  char buffer[64];
  // Empties the pipe, so several signals that arrive close together give one handler call.
  while (read(WakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

void InstallTerminationSignals() {
  if (WakePipe[0] >= 0) return;
  // If the pipe cannot be made, no handler is installed and the signals keep their default action.
  if (pipe2(WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

void SetTerminationHandler(std::function<void()> handler) {
  TerminationHandler = std::move(handler);
  static QSocketNotifier* notifier = nullptr;
  // The handler is always stored, but the notifier is made only once, and only when the pipe and
  // an application both exist.
  if (notifier || WakePipe[0] < 0 || !QCoreApplication::instance()) return;
  // Parented to the application, so it goes with the message loop it serves.
  notifier = new QSocketNotifier(WakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    Drain();
    // Not run once ExitProcess has started.
    if (TerminationHandler && !Exiting) TerminationHandler();
  });
}
