#pragma once
// The operating system as the program sees it: its own path, its arguments, its end.

#include <QString>
#include <functional>

// Full path of the running executable, as the kernel reports it (not argv[0]).
QString GetModuleFileName();
// False when that path is not valid UTF-8, so that GetModuleFileName() names another file.
bool ModuleFileNameIsText();

// Where the engine keeps its data: `exeDir` itself, or, when an installed copy cannot write
// there, the user's own data folder for the program. Ends with a separator.
QString DataFolder(const QString& exeDir);

// Takes an exclusive lock on `folder` for the life of the process; false if another process
// holds it (or the folder cannot be used).
bool LockFolder(const QString& folder);

// Argument `index` exactly as the OS handed it over; empty when absent.
QString ParamStr(int index);

// Ends the process with `exitCode`. At once, with nothing shut down; or, once an exit hook is set,
// through the hook, and then the call returns (the hook has the process end from its message
// loop). A second call while the exit is under way does nothing.
void ExitProcess(int exitCode);
void SetExitHook(std::function<void(int exitCode)> hook);
// True once ExitProcess was called.
bool ExitUnderWay();

// SIGTERM, SIGINT and SIGHUP only wake the main thread; the latest handler set here then runs on
// it from the event loop. Installing is async-signal-safe work done as early as possible, so that
// a signal during start-up is kept for the loop instead of killing the process.
void InstallTerminationSignals();
void SetTerminationHandler(std::function<void()> handler);
