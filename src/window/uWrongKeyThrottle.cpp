#include "uWrongKeyThrottle.h"

#include <algorithm>
#include <chrono>

TWrongKeyThrottle::TWrongKeyThrottle(std::function<qint64()> clockMs)
    : FClockMs(std::move(clockMs)) {}

qint64 TWrongKeyThrottle::SteadyClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TWrongKeyThrottle::MayExamine() {
  if (FWrongKeys < Allowance) return true;
  const qint64 now = FClockMs();
  FTokens = std::min<double>(Burst, FTokens + (now - FLastMs) * PerSecond / 1000.0);
  FLastMs = now;
  if (FTokens < 1) return false;
  FTokens -= 1;
  return true;
}

void TWrongKeyThrottle::WrongKey() {
  // The allowance is spent: from now on requests wait for tokens, none saved up yet.
  if (++FWrongKeys == Allowance) FLastMs = FClockMs();
}
