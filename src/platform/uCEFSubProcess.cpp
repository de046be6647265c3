#include "uCEFSubProcess.h"

#include <time.h>

#include <QCoreApplication>

// The engine's library exports its helper's whole work as one entry point, and the time
// functions that a sandboxed helper must route through it (the sandbox hides the zone files).
// The engine's own helper executable is no more than these; with them this executable is the
// helper itself, and a helper costs one start, not two.
namespace QtWebEngineCore {
int processMain(int argc, const char** argv);
}
namespace sandbox {
struct tm* localtime_override(const time_t* timep);
struct tm* localtime_r_override(const time_t* timep, struct tm* result);
}  // namespace sandbox

extern "C" {
struct tm* localtime(const time_t* timep) noexcept {
  return sandbox::localtime_override(timep);
}
struct tm* localtime_r(const time_t* timep, struct tm* result) noexcept {
  return sandbox::localtime_r_override(timep, result);
}
}

int RunEngineHelper(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  const QCoreApplication application(argc, argv.data());
  return QtWebEngineCore::processMain(argc, const_cast<const char**>(argv.data()));
}
