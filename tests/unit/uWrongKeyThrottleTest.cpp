// The wrong-key throttle against a clock the test moves.

#include "uWrongKeyThrottle.h"

#include "uTestSupport.h"

namespace {

struct TThrottleWorld {
  qint64 Now = 1000000;
  TWrongKeyThrottle Throttle{[this] { return Now; }};

  // Examines as the form does, every request a wrong key; how many were examined.
  int Guess(int requests) {
    int examined = 0;
    for (int i = 0; i < requests; ++i) {
      if (!Throttle.MayExamine()) continue;
      ++examined;
      Throttle.WrongKey();
    }
    return examined;
  }
};

constexpr int Allowance = TWrongKeyThrottle::Allowance;
constexpr int PerSecond = TWrongKeyThrottle::PerSecond;

struct TThrottleRow {
  const char* Name;
  int WrongFirst;     // wrong keys sent at once at the start
  qint64 PauseMs;     // then nothing for this long
  int RequestsAfter;  // then this many at once
  int ExaminedAfter;  // of which this many are examined
};

const bool ThrottleTable = RegisterTable<TThrottleRow>(
    "WrongKeyThrottle", __FILE__, __LINE__,
    {
        {"ExaminesTheFirstRequestOfAFreshRun", 0, 0, 1, 1},
        {"ExaminesTheRequestAfterAHandfulOfWrongKeysAtOnce", 5, 0, 1, 1},
        {"ExaminesTheLastRequestOfTheAllowanceAtOnce", Allowance - 1, 0, 1, 1},
        {"DropsTheRequestRightAfterTheAllowance", Allowance, 0, 1, 0},
        {"DropsAFloodRightAfterTheAllowance", Allowance, 0, 10000, 0},
        {"ExaminesOneAHalfSecondLater", Allowance, 1000 / PerSecond, 10, 1},
        {"SavesUpNoMoreThanABurstOverALongPause", Allowance, 3600 * 1000, 10000,
         TWrongKeyThrottle::Burst},
        {"ExaminesAgainAfterAPauseEvenAfterAHugeFlood", Allowance + 100000, 1000, 5, PerSecond},
    },
    [](const TThrottleRow& row) {
      TThrottleWorld w;
      w.Guess(row.WrongFirst);
      w.Now += row.PauseMs;
      EXPECT_EQ(w.Guess(row.RequestsAfter), row.ExaminedAfter);
    });

TEST(WrongKeyThrottle, AGuessingPageGetsNoMoreThanTheRatePastTheAllowance) {
  TThrottleWorld w;
  int examined = 0;
  // A page that sends a wrong key every millisecond for ten minutes.
  for (int ms = 0; ms < 10 * 60 * 1000; ++ms, ++w.Now) examined += w.Guess(1);
  EXPECT_LE(examined, Allowance + TWrongKeyThrottle::Burst + 10 * 60 * PerSecond);
  EXPECT_GE(examined, Allowance + 10 * 60 * PerSecond - 1);
}

TEST(WrongKeyThrottle, RequestsThatWereNotWrongSpendNothing) {
  TThrottleWorld w;
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(w.Throttle.MayExamine());
}

// ---- One throttle per sender ----

struct TSendersWorld {
  qint64 Now = 1000000;
  TCloseRequestThrottle Throttle{[this] { return Now; }};

  int Guess(bool page, const QString& sender, int requests) {
    int examined = 0;
    for (int i = 0; i < requests; ++i) {
      if (!Throttle.MayExamine(page, sender)) continue;
      ++examined;
      Throttle.WrongKey(page, sender);
    }
    return examined;
  }
};

TEST(CloseRequestThrottle, AnotherSendersFloodLeavesThePagesAllowanceWhole) {
  TSendersWorld w;
  w.Guess(false, QStringLiteral("http://ads.example"), 100000);
  EXPECT_EQ(w.Guess(true, QString(), Allowance), Allowance);
}

TEST(CloseRequestThrottle, ThePagesFloodLeavesAnotherSendersAllowanceWhole) {
  TSendersWorld w;
  w.Guess(true, QString(), 100000);
  EXPECT_EQ(w.Guess(false, QStringLiteral("http://a.example"), Allowance), Allowance);
}

TEST(CloseRequestThrottle, SendersOfManyOriginsTogetherGuessNoFasterThanOne) {
  TSendersWorld w;
  int examined = 0;
  // Frames of 1000 origins, each guessing once a second for ten minutes.
  for (int ms = 0; ms < 10 * 60 * 1000; ms += 1000, w.Now += 1000) {
    for (int site = 0; site < 1000; ++site)
      examined += w.Guess(false, QStringLiteral("http://site%1.example").arg(site), 1);
  }
  EXPECT_LE(examined, Allowance + TWrongKeyThrottle::Burst + 10 * 60 * PerSecond);
  // And the page still has all of its own.
  EXPECT_EQ(w.Guess(true, QString(), Allowance), Allowance);
}

}  // namespace
