// The zoom ladder, the host a level is kept under, and the file the levels are kept in.

#include "uCEFZoomLevels.h"

#include <QUrl>

#include "uTestSupport.h"

namespace {

// TStepRow is a starting factor, a direction (+1 up, -1 down, 0 reset) and the factor expected
// after one step.
struct TStepRow {
  const char* Name;
  double From;
  int Direction;
  double To;
};

// A step moves to the neighbouring rung and stays put at 0.25 and 5.0. A factor between rungs goes
// to the next rung in the direction (1.15 gives 1.25 up and 1.1 down), and one very close to a
// rung counts as that rung (1.0999 up gives 1.25, not 1.1). Factors outside the ladder come back
// to its nearest end, and direction 0 or NaN resets to 1.0.
const bool StepTable = RegisterTable<TStepRow>(
    "NextZoomFactor", __FILE__, __LINE__,
    {
        {"GoesUpFromTheDefaultToTheNextStep", 1.0, 1, 1.1},
        {"GoesDownFromTheDefaultToTheNextStep", 1.0, -1, 0.9},
        {"GoesUpPastTheSmallSteps", 0.25, 1, 0.33},
        {"GoesDownThroughThirtyThree", 0.5, -1, 0.33},
        {"GoesUpThroughSixtySeven", 0.5, 1, 0.67},
        {"GoesUpThroughTheLargeSteps", 2.0, 1, 2.5},
        {"GoesDownThroughTheLargeSteps", 4.0, -1, 3.0},
        {"StaysAtTheTop", 5.0, 1, 5.0},
        {"StaysAtTheBottom", 0.25, -1, 0.25},
        {"TakesAFactorBetweenStepsUpToTheNextAbove", 1.15, 1, 1.25},
        {"TakesAFactorBetweenStepsDownToTheNextBelow", 1.15, -1, 1.1},
        {"TakesAFactorReadBackInexactlyAsItsStep", 1.0999, 1, 1.25},
        {"TakesAFactorReadBackInexactlyAsItsStepGoingDown", 0.6701, -1, 0.5},
        {"BringsAFactorAboveTheTopBackToTheTop", 7.0, 1, 5.0},
        {"BringsAFactorBelowTheBottomUpToTheBottom", 0.1, -1, 0.25},
        {"ResetsToOneForNoDirection", 2.5, 0, 1.0},
        {"ResetsANotANumber", std::nan(""), 1, 1.0},
    },
    [](const TStepRow& row) { EXPECT_DOUBLE_EQ(NextZoomFactor(row.From, row.Direction), row.To); });

// The ladder has 17 factors ascending from 0.25 to 5.0, with 1.0 as the eighth, compared value by
// value and in order.
TEST(ZoomSteps, AreChromiumsLadder) {
  EXPECT_EQ(ZoomSteps(), (QList<double>{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5,
                                        1.75, 2.0, 2.5, 3.0, 4.0, 5.0}));
}

// THostRow is a URL and the host its zoom level is kept under.
struct THostRow {
  const char* Name;
  const char* Url;
  const char* Host;
};

// Only the host is kept, in lower case, without scheme, port or path. URLs with no host (file,
// about, data) give an empty string, so levels for them cannot be told apart by host.
const bool HostTable = RegisterTable<THostRow>(
    "ZoomHost", __FILE__, __LINE__,
    {
        {"IsTheHostAlone", "https://meet.example.com/room/12345?u=1", "meet.example.com"},
        {"IgnoresThePort", "http://127.0.0.1:8080/room/1", "127.0.0.1"},
        {"IgnoresTheScheme", "http://meet.example.com/", "meet.example.com"},
        {"IsInLowerCase", "https://MEET.Example.COM/", "meet.example.com"},
        {"IsEmptyForAFile", "file:///home/user/page.html", ""},
        {"IsEmptyForABlankPage", "about:blank", ""},
        {"IsEmptyForData", "data:text/html,x", ""},
    },
    [](const THostRow& row) { EXPECT_EQ(ZoomHost(QUrl(row.Url)), QString(row.Host)); });

// TParseRow is JSON text and the levels expected from it.
struct TParseRow {
  const char* Name;
  const char* Json;
  TZoomLevels Levels;
};

// Only a JSON object is read: empty, broken or array input yields no levels at all. An entry is
// kept only if its host is non-empty, lower case and has no slash, and its value is a number
// within 0.25 to 5.0, moved to the nearest rung (1.3 becomes 1.25). Entries at 1.0 are left out. A
// bad entry drops only itself, as b.example beside a text value shows.
const bool ParseTable = RegisterTable<TParseRow>(
    "ParseZoomLevels", __FILE__, __LINE__,
    {
        {"ReadsHostsAndFactors",
         R"({"a.example": 1.25, "127.0.0.1": 0.5})",
         {{"a.example", 1.25}, {"127.0.0.1", 0.5}}},
        {"IsEmptyForNothing", "", {}},
        {"IsEmptyForBrokenJson", R"({"a.example": 1.2)", {}},
        {"IsEmptyForAnArray", "[1.25]", {}},
        {"TakesAFactorBetweenStepsToTheNearest", R"({"a.example": 1.3})", {{"a.example", 1.25}}},
        {"LeavesOutTheDefault", R"({"a.example": 1.0})", {}},
        {"LeavesOutAFactorAboveTheTop", R"({"a.example": 6})", {}},
        {"LeavesOutAFactorBelowTheBottom", R"({"a.example": 0.1})", {}},
        {"LeavesOutANegativeFactor", R"({"a.example": -2})", {}},
        {"LeavesOutText", R"({"a.example": "1.25"})", {}},
        {"LeavesOutAnEmptyHost", R"({"": 1.25})", {}},
        {"LeavesOutAHostInCapitals", R"({"A.example": 1.25})", {}},
        {"LeavesOutAHostWithAPath", R"({"a.example/x": 1.25})", {}},
        {"KeepsTheRestBesideWhatItLeavesOut",
         R"({"a.example": "x", "b.example": 2})",
         {{"b.example", 2.0}}},
    },
    [](const TParseRow& row) { EXPECT_EQ(ParseZoomLevels(row.Json), row.Levels); });

TEST(SerializeZoomLevels, IsReadBackAsItWasLeavingOutTheDefault) {
  // b.example at 1.0 is given on purpose; the round trip returns only the other two entries, with
  // 0.33 unchanged.
  const TZoomLevels levels{{"a.example", 1.25}, {"127.0.0.1", 0.33}, {"b.example", 1.0}};
  EXPECT_EQ(ParseZoomLevels(SerializeZoomLevels(levels)),
            (TZoomLevels{{"a.example", 1.25}, {"127.0.0.1", 0.33}}));
}

}  // namespace
