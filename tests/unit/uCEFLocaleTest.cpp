// The user's language from the locale variables, as the engine's tags and Accept-Language.

#include "uCEFLocale.h"

#include "uTestSupport.h"

namespace {

// Each row expects both the engine tags and the Accept-Language header built from those four
// values.
struct TLanguageRow {
  const char* Name;
  TLocaleVariables Variables;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  QStringList Languages;
  QString AcceptLanguage;
};

// The first non-empty variable decides, even when it names no language. C, POSIX or nothing set
// mean en-US. The codeset and modifier are dropped and case is fixed. A bare zh becomes zh-CN
// while other bare languages stay bare. Repeats count once, and anything malformed gives en-US.
const bool UserLanguagesTable = RegisterTable<TLanguageRow>(
    "UserLanguages", __FILE__, __LINE__,
    {
        {"SimplifiedChineseFromLang",
         {"", "", "", "zh_CN.UTF-8"},
         Strings("zh-CN"),
         "zh-CN,zh;q=0.9"},
        {"EnglishFromLang", {"", "", "", "en_US.UTF-8"}, Strings("en-US"), "en-US,en;q=0.9"},
        {"BritishEnglishKeepsItsTerritory",
         {"", "", "", "en_GB.UTF-8"},
         Strings("en-GB"),
         "en-GB,en;q=0.9"},
        {"TheCLocaleIsEnglish", {"", "", "", "C.UTF-8"}, Strings("en-US"), "en-US,en;q=0.9"},
        {"PosixIsEnglish", {"", "", "", "POSIX"}, Strings("en-US"), "en-US,en;q=0.9"},
        {"NothingSetIsEnglish", {"", "", "", ""}, Strings("en-US"), "en-US,en;q=0.9"},
        {"LanguageComesFirst",
         {"zh_CN", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"},
         Strings("zh-CN"),
         "zh-CN,zh;q=0.9"},
        {"LcAllBeforeLcMessagesAndLang",
         {"", "zh_CN.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"},
         Strings("zh-CN"),
         "zh-CN,zh;q=0.9"},
        {"LcMessagesBeforeLang",
         {"", "", "zh_TW.UTF-8", "en_US.UTF-8"},
         Strings("zh-TW"),
         "zh-TW,zh;q=0.9"},
        // The first variable that is set decides, even when it names no language.
        {"ACLcAllHidesLang",
         {"", "C.UTF-8", "", "zh_CN.UTF-8"},
         Strings("en-US"),
         "en-US,en;q=0.9"},
        {"LanguageListsSeveralInOrder",
         {"zh_CN:en_US:en", "", "", "C.UTF-8"},
         Strings("zh-CN", "en-US"),
         "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {"LanguageSkipsWhatIsNoLanguage",
         {"C:zh_CN", "", "", ""},
         Strings("zh-CN"),
         "zh-CN,zh;q=0.9"},
        {"ABareChineseIsSimplified", {"zh", "", "", ""}, Strings("zh-CN"), "zh-CN,zh;q=0.9"},
        {"ABareLanguageStaysBare", {"", "", "", "de"}, Strings("de"), "de"},
        {"ModifierAndCodesetGo",
         {"", "", "", "sr_RS.UTF-8@latin"},
         Strings("sr-RS"),
         "sr-RS,sr;q=0.9"},
        {"CaseIsMadeRight", {"", "", "", "ZH_cn.utf8"}, Strings("zh-CN"), "zh-CN,zh;q=0.9"},
        {"ANumericRegion", {"", "", "", "es_419.UTF-8"}, Strings("es-419"), "es-419,es;q=0.9"},
        {"GarbageIsEnglish", {"", "", "", "zh-CN;q=0,\"<x>\""}, Strings("en-US"), "en-US,en;q=0.9"},
        {"TooManyPartsIsNoLocale", {"", "", "", "zh_CN_x"}, Strings("en-US"), "en-US,en;q=0.9"},
        {"NoLettersBeyondAscii",
         {"", "", "", "\u00e9\u00e9_CN"},
         Strings("en-US"),
         "en-US,en;q=0.9"},
        {"RepeatsCountOnce",
         {"zh_CN:zh_CN.UTF-8:zh", "", "", ""},
         Strings("zh-CN"),
         "zh-CN,zh;q=0.9"},
    },
    [](const TLanguageRow& row) {
      const QStringList languages = UserLanguages(row.Variables);
      EXPECT_EQ(languages, row.Languages);
      // The header is built from the computed tags, so a header row checks both steps together.
      // Traced: zh_CN:en_US:en gives tags zh-CN and en-US, and a header that follows each tag with
      // its bare language at weights 0.9, 0.8 and 0.7.
      EXPECT_EQ(AcceptLanguageList(languages), row.AcceptLanguage);
    });

// The first item has no weight and the rest fall by 0.1 from 0.9, reaching 0.1 at the tenth. The
// eleventh and twelfth stay at 0.1 instead of reaching zero.
TEST(AcceptLanguageList, WeightsNeverReachZero) {
  QStringList tags;
  // QChar(u'a' + i) gives the bare tags xa through xl.
  for (int i = 0; i < 12; ++i) tags << QStringLiteral("x%1").arg(QChar(u'a' + i));
  const QStringList items = AcceptLanguageList(tags).split(u',');
  ASSERT_EQ(items.size(), 12);
  EXPECT_EQ(items.last(), QStringLiteral("xl;q=0.1"));
}

}  // namespace
