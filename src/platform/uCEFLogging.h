#pragma once
// How much the engine and Qt log on stderr. A normal run prints nothing; for diagnosis both
// log everything.

#include <QStringList>

enum class TCefLogSeverity {
  Default,  // as the engine and Qt do by themselves
  Verbose,  // everything, for diagnosis
  Disable,  // nothing (the runtime's log severity 99)
};

// The engine's switches for a severity, for its flags variable.
QStringList LoggingSwitches(TCefLogSeverity severity);

// Qt's own logging for a severity: its rules, below any that the user sets (QT_LOGGING_RULES,
// QT_LOGGING_CONF still win). Called before the application is made.
void ApplyQtLogging(TCefLogSeverity severity);
