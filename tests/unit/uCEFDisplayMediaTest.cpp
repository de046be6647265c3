// A page's request to share its screen: answered once, and refused unless shared.

#include "uCEFDisplayMedia.h"

#include "uTestSupport.h"

namespace {

// Every answer the engine got, in order: the index shared, or -1 for a refusal.
struct TAnswers {
  QList<int> Got;
  // Names run source 0, source 1 and so on. Both answer callbacks capture this, so the TAnswers
  // must outlive every copy of the request it makes.
  TCefDisplayMediaRequest Make(int sources = 2) {
    QStringList names;
    for (int i = 0; i < sources; ++i) names << QStringLiteral("source %1").arg(i);
    return TCefDisplayMediaRequest(
        QStringLiteral("http://h"), names, [this](int i) { Got << i; }, [this] { Got << -1; });
  }
};

// ShareFirst and Refuse act through the copy and the other sharing steps through the original, so
// the rows also show that an answer through one copy closes both.
enum TStep { ShareFirst, ShareSecond, ShareOutOfRange, ShareNegative, Refuse, Drop };

struct TAnswerRow {
  const char* Name;
  QList<TStep> Steps;
  QList<int> Got;
};

// With two sources, index 2 and index -1 each become a refusal. After the first answer, later
// Share and Refuse calls on either copy add nothing to Got.
const bool AnswerTable = RegisterTable<TAnswerRow>(
    "DisplayMediaRequest", __FILE__, __LINE__,
    {
        {"SharesTheChosenSource", {ShareSecond}, {1}},
        {"RefusesWhenTold", {Refuse}, {-1}},
        {"RefusesWhenTheLastCopyGoesUnanswered", {Drop}, {-1}},
        {"RefusesASourceOutOfRange", {ShareOutOfRange}, {-1}},
        {"RefusesANegativeSource", {ShareNegative}, {-1}},
        {"AnswersOnlyOnceAfterAShare", {ShareFirst, Refuse, ShareSecond}, {0}},
        {"AnswersOnlyOnceAfterARefusal", {Refuse, ShareFirst}, {-1}},
    },
    [](const TAnswerRow& row) {
      TAnswers answers;
      // Both copies sit in std::optional so a step, and the end of the row, can destroy them at a
      // chosen moment.
      std::optional<TCefDisplayMediaRequest> request = answers.Make();
      std::optional<TCefDisplayMediaRequest> copy = *request;  // copies share the one request
      for (const TStep step : row.Steps) {
        switch (step) {
          case ShareFirst:
            copy->Share(0);
            break;
          case ShareSecond:
            request->Share(1);
            break;
          case ShareOutOfRange:
            request->Share(2);
            break;
          case ShareNegative:
            request->Share(-1);
            break;
          case Refuse:
            copy->Refuse();
            break;
          case Drop:
            // Destroying every copy without an answer is expected to give one refusal.
            request.reset();
            copy.reset();
            break;
        }
      }
      // Resetting both before the check lets a still unanswered request give its refusal now.
      // Resetting an empty optional does nothing, so rows that already dropped are unaffected.
      request.reset();
      copy.reset();
      EXPECT_EQ(answers.Got, row.Got);
    });

TEST(DisplayMediaRequest, OneThatNobodyAnswersIsRefusedOnlyWhenTheLastCopyGoes) {
  TAnswers answers;
  {
    auto request = std::make_optional(answers.Make());
    const TCefDisplayMediaRequest kept = *request;
    request.reset();
    // Destroying one copy while another still lives answers nothing.
    EXPECT_EQ(answers.Got, QList<int>());
    EXPECT_EQ(kept.Sources(), Strings("source 0", "source 1"));
    EXPECT_EQ(kept.Origin(), "http://h");
  }
  // The refusal arrives only once kept leaves the inner block.
  EXPECT_EQ(answers.Got, QList<int>{-1});
}

TEST(DisplayMediaRequest, CarriesNoPressUntilTheBrowserSetsOneForEveryCopy) {
  TAnswers answers;
  TCefDisplayMediaRequest request = answers.Make();
  const TCefDisplayMediaRequest copy = request;
  // Until SetGesture is called, a request reads AgeMs -1 and Serial 0. Setting it on the original
  // changes what the copy reads, so the gesture lives in the state the copies share.
  EXPECT_EQ(copy.Gesture().AgeMs, -1);
  EXPECT_EQ(copy.Gesture().Serial, 0u);
  request.SetGesture({120, 7});
  EXPECT_EQ(copy.Gesture().AgeMs, 120);
  EXPECT_EQ(copy.Gesture().Serial, 7u);
}

TEST(DisplayMediaRequest, TheEmptyOneIsAnsweredAlready) {
  // A default-built request reports itself answered and lists no sources, and Share and Refuse can
  // be called on it even though it is const.
  const TCefDisplayMediaRequest none;
  EXPECT_TRUE(none.Answered());
  none.Share(0);
  none.Refuse();
  EXPECT_EQ(none.Sources(), QStringList());
}

// The frames whose pages said they call getDisplayMedia: each report at a time, then what a
// request arriving at TakeAt finds.
struct TReport {
  const char* Origin;
  bool Main;
  qint64 AtMs;
};

struct TCallsRow {
  const char* Name;
  QList<TReport> Reports;
  qint64 TakeAtMs;
  QStringList Found;  // origin, with '*' for the main frame, in any order
};

// Sorting makes the comparison independent of the order Take returns frames in, as the any-order
// note on Found needs.
QStringList Described(const QList<TCefFrameRef>& frames) {
  QStringList out;
  for (const TCefFrameRef& frame : frames)
    out << frame.GetOrigin() + (frame.IsMain() ? QStringLiteral("*") : QString());
  out.sort();
  return out;
}

// Rows are written against WaitMs so they test the edge whatever its value.
constexpr qint64 Wait = TCefDisplayMediaCalls::WaitMs;

// A report exactly Wait ms old is found and one Wait plus 1 ms old is not. A report stamped after
// the take time is dropped. Repeated reports from one frame give one entry, while the main frame
// and a child of the same origin stay two entries.
const bool CallsTable = RegisterTable<TCallsRow>(
    "DisplayMediaCalls", __FILE__, __LINE__,
    {
        {"NoReportNoFrame", {}, 1000, {}},
        {"AReportJustBefore", {{"http://a", true, 1000}}, 1010, Strings("http://a*")},
        {"AReportAtTheLimit", {{"http://a", false, 1000}}, 1000 + Wait, Strings("http://a")},
        {"AReportTooLongBefore", {{"http://a", true, 1000}}, 1001 + Wait, {}},
        {"AReportFromTheFutureOfABackwardClock", {{"http://a", true, 5000}}, 4000, {}},
        {"AFrameThatReportsOftenOnce",
         {{"http://b", false, 1000}, {"http://b", false, 1001}, {"http://b", false, 1002}},
         1003,
         Strings("http://b")},
        {"TheMainFrameAndAFrameOfOneOriginApart",
         {{"http://a", true, 1000}, {"http://a", false, 1001}},
         1002,
         Strings("http://a", "http://a*")},
        {"AnOldReportGoneAFreshOneKept",
         {{"http://old", false, 1000}, {"http://new", false, 1000 + Wait}},
         1001 + Wait,
         Strings("http://new")},
    },
    [](const TCallsRow& row) {
      TCefDisplayMediaCalls calls;
      for (const TReport& report : row.Reports)
        calls.Called({QString::fromUtf8(report.Origin), report.Main}, report.AtMs);
      EXPECT_EQ(Described(calls.Take(row.TakeAtMs)), row.Found);
      // Every report is used up by the request that found it.
      EXPECT_TRUE(calls.Take(row.TakeAtMs).isEmpty());
    });

// After the main frame reports, a thousand child frames of other origins report. The main frame
// must still be found, the earliest child kept, and at most 65 frames returned.
TEST(DisplayMediaCalls, FramesOfOtherSitesCannotCrowdOutTheMainFramesReport) {
  TCefDisplayMediaCalls calls;
  calls.Called({QStringLiteral("http://page"), true}, 1000);
  for (int i = 0; i < 1000; ++i)
    calls.Called({QStringLiteral("http://f%1.other").arg(i), false}, 1001);
  const QStringList found = Described(calls.Take(1002));
  EXPECT_TRUE(found.contains("http://page*"));
  // Only so many frames are kept; the first ones stay.
  EXPECT_TRUE(found.contains("http://f0.other"));
  EXPECT_LE(found.size(), 65);
}

TEST(DisplayMediaRequest, CarriesNoCallersUntilTheBrowserSetsThemForEveryCopy) {
  TAnswers answers;
  TCefDisplayMediaRequest request = answers.Make();
  const TCefDisplayMediaRequest copy = request;
  EXPECT_TRUE(copy.Callers().isEmpty());
  // SetCallers on the original is seen through the copy, as with the gesture. A default-built
  // request has no callers.
  request.SetCallers({{QStringLiteral("http://a"), true}});
  ASSERT_EQ(copy.Callers().size(), 1);
  EXPECT_EQ(copy.Callers()[0].GetOrigin(), "http://a");
  EXPECT_TRUE(copy.Callers()[0].IsMain());
  EXPECT_TRUE(TCefDisplayMediaRequest().Callers().isEmpty());
}

}  // namespace
