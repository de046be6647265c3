#pragma once
// Keeps a page from guessing the address key: past a first allowance of wrong keys in a run,
// close requests are examined at most a few times a second and the rest are dropped unexamined.
// A page that has named only a handful of wrong keys is never held up.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>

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

// One throttle per sender of close requests, so that no frame spends another's allowance: the
// page (the main frame of argument 1's origin) has its own; every other sender has one too, up to
// a bounded number of them, and all of them together have one more, so that a page opening frames
// of many origins guesses no faster than a single one.
class TCloseRequestThrottle {
 public:
  static constexpr int MaxSenders = 64;  // other senders with a throttle of their own

  explicit TCloseRequestThrottle(
      std::function<qint64()> clockMs = TWrongKeyThrottle::SteadyClockMs);

  // `sender` names any sender but the page; unused for the page.
  bool MayExamine(bool page, const QString& sender);
  void WrongKey(bool page, const QString& sender);

 private:
  TWrongKeyThrottle* Own(const QString& sender, bool add);

  std::function<qint64()> FClockMs;
  TWrongKeyThrottle FPage;
  TWrongKeyThrottle FOthers;  // every sender but the page, together
  std::map<QString, TWrongKeyThrottle> FSenders;
};
