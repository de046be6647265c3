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

TCloseRequestThrottle::TCloseRequestThrottle(std::function<qint64()> clockMs)
    : FClockMs(clockMs), FPage(clockMs), FOthers(clockMs) {}

TWrongKeyThrottle* TCloseRequestThrottle::Own(const QString& sender, bool add) {
  const auto found = FSenders.find(sender);
  if (found != FSenders.end()) return &found->second;
  // Past the bound a sender has only the one all others share: memory stays bounded, and
  // guessing is no faster for it.
  if (!add || FSenders.size() >= MaxSenders) return nullptr;
  return &FSenders.emplace(sender, TWrongKeyThrottle(FClockMs)).first->second;
}

bool TCloseRequestThrottle::MayExamine(bool page, const QString& sender) {
  if (page) return FPage.MayExamine();
  // Its own first: a sender held back by its own throttle spends nothing of the shared one.
  TWrongKeyThrottle* own = Own(sender, false);
  if (own && !own->MayExamine()) return false;
  return FOthers.MayExamine();
}

void TCloseRequestThrottle::WrongKey(bool page, const QString& sender) {
  if (page) return FPage.WrongKey();
  if (TWrongKeyThrottle* own = Own(sender, true)) own->WrongKey();
  FOthers.WrongKey();
}
