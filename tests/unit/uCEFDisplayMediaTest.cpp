// A page's request to share its screen: answered once, and refused unless shared.

#include "uCEFDisplayMedia.h"

#include "uTestSupport.h"

namespace {

// Every answer the engine got, in order: the index shared, or -1 for a refusal.
struct TAnswers {
  QList<int> Got;
  TCefDisplayMediaRequest Make(int sources = 2) {
    QStringList names;
    for (int i = 0; i < sources; ++i) names << QStringLiteral("source %1").arg(i);
    return TCefDisplayMediaRequest(
        QStringLiteral("http://h"), names, [this](int i) { Got << i; }, [this] { Got << -1; });
  }
};

enum TStep { ShareFirst, ShareSecond, ShareOutOfRange, ShareNegative, Refuse, Drop };

struct TAnswerRow {
  const char* Name;
  QList<TStep> Steps;
  QList<int> Got;
};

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
            request.reset();
            copy.reset();
            break;
        }
      }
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
    EXPECT_EQ(answers.Got, QList<int>());
    EXPECT_EQ(kept.Sources(), Strings("source 0", "source 1"));
    EXPECT_EQ(kept.Origin(), "http://h");
  }
  EXPECT_EQ(answers.Got, QList<int>{-1});
}

TEST(DisplayMediaRequest, CarriesNoPressUntilTheBrowserSetsOneForEveryCopy) {
  TAnswers answers;
  TCefDisplayMediaRequest request = answers.Make();
  const TCefDisplayMediaRequest copy = request;
  EXPECT_EQ(copy.Gesture().AgeMs, -1);
  EXPECT_EQ(copy.Gesture().Serial, 0u);
  request.SetGesture({120, 7});
  EXPECT_EQ(copy.Gesture().AgeMs, 120);
  EXPECT_EQ(copy.Gesture().Serial, 7u);
}

TEST(DisplayMediaRequest, TheEmptyOneIsAnsweredAlready) {
  const TCefDisplayMediaRequest none;
  EXPECT_TRUE(none.Answered());
  none.Share(0);
  none.Refuse();
  EXPECT_EQ(none.Sources(), QStringList());
}

}  // namespace
