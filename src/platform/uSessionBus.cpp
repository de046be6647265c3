#include "uSessionBus.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {

constexpr char AddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// An address of no transport: every client of the bus library fails on it at once, starting
// nothing, where an empty address makes it autolaunch a bus (with dbus-x11 installed).
constexpr char NoBus[] = "disabled:";

bool FoundSessionBus() {
  if (!qEnvironmentVariableIsEmpty(AddressVariable)) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

void KeepOffMissingSessionBus() {
  if (!FoundSessionBus()) qputenv(AddressVariable, NoBus);
}

bool SessionBusExists() { return FoundSessionBus() && qgetenv(AddressVariable) != NoBus; }
