#pragma once
// Keeps a page from guessing the address key: past a first allowance of wrong keys in a run,
// close requests are examined at most a few times a second and the rest are dropped unexamined.
// A page that has named only a handful of wrong keys is never held up.

#include <QtGlobal>
#include <functional>

class TWrongKeyThrottle {
 public:
  static constexpr int Allowance = 20;     // wrong keys examined without limit
  static constexpr int PerSecond = 2;      // examined past the allowance
  static constexpr int Burst = PerSecond;  // saved up while nothing arrives

  // `clockMs` reads a monotonic clock in milliseconds.
  explicit TWrongKeyThrottle(std::function<qint64()> clockMs = SteadyClockMs);

  // Whether the next request may be examined; false: drop it.
  bool MayExamine();
  // The request just examined named a wrong key.
  void WrongKey();

  static qint64 SteadyClockMs();

 private:
  std::function<qint64()> FClockMs;
  int FWrongKeys = 0;
  double FTokens = 0;
  qint64 FLastMs = 0;
};
