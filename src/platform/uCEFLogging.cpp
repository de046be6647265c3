#include "uCEFLogging.h"

#include <QLoggingCategory>

QStringList LoggingSwitches(TCefLogSeverity severity) {
  switch (severity) {
    case TCefLogSeverity::Verbose:
      return {QStringLiteral("--enable-logging"), QStringLiteral("--log-level=0")};
    case TCefLogSeverity::Disable:
      // Only a fatal error, which ends the engine anyway, is still told. Below that the engine
      // builds a line for every console message a page sends, in the browser's UI thread, which
      // a frame logging in a loop then outpaced: the messages queued up without bound.
      return {QStringLiteral("--disable-logging"), QStringLiteral("--log-level=3")};
    case TCefLogSeverity::Default:
      break;
  }
  return {};
}

void ApplyQtLogging(TCefLogSeverity severity) {
  switch (severity) {
    case TCefLogSeverity::Verbose:
      // Qt's warnings and the engine's context report, as by default, and Qt WebEngine's debug
      // output.
      QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*.debug=true"));
      return;
    case TCefLogSeverity::Disable:
      // The engine's start-up report (its context, the graphics it found) and Qt's warnings
      // are for diagnosis; what a user must see, the program shows in a window.
      QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
      return;
    case TCefLogSeverity::Default:
      return;
  }
}
