// Start-up settings and the engine's command line.

#include "uCEFSettings.h"

#include <optional>
#include <vector>

#include "uTestSupport.h"

namespace {

// Used by no one but this test.
constexpr char Variable[] = "LUNVAR_UNIT_TEST_STARTUP_SETTING";

// TSettingRow is one case of StartupSettingOn: the environment value to set (std::nullopt means
// the variable is unset) and whether the setting must then read as on.
struct TSettingRow {
  const char* Name;
  std::optional<QByteArray> Value;  // nothing: unset
  bool On;
};

// Assigning the result to a namespace-scope const bool makes RegisterTable run during static
// initialisation, before any test body; the lambda checks one row.
const bool StartupSettingTable =
    RegisterTable<TSettingRow>("StartupSettingOn", __FILE__, __LINE__,
                               {
                                   {"IsOnForOne", "1", true},
                                   {"IsOnForTrue", "true", true},
                                   {"IsOffWhenUnset", std::nullopt, false},
                                   {"IsOffWhenEmpty", "", false},
                                   {"IsOffForZero", "0", false},
                                   {"IsOffForFalse", "false", false},
                                   {"IsOffForTrueInCapitals", "TRUE", false},
                                   {"IsOffForTrueCapitalised", "True", false},
                                   {"IsOffForYes", "yes", false},
                                   {"IsOffForOn", "on", false},
                                   {"IsOffForEleven", "11", false},
                                   {"IsOffForOneWithABlankAfter", "1 ", false},
                                   {"IsOffForTrueWithABlankBefore", " true", false},
                               },
                               [](const TSettingRow& row) {
                                 // A row without a value unsets the variable, so a value left by
                                 // an earlier row or by the surrounding environment cannot decide
                                 // the result.
                                 if (row.Value)
                                   qputenv(Variable, *row.Value);
                                 else
                                   qunsetenv(Variable);
                                 const bool on = StartupSettingOn(Variable);
                                 // The variable is cleared right after it is read and before the
                                 // check, so it never outlives the row, even when the expectation
                                 // fails.
                                 qunsetenv(Variable);
                                 // Only the exact strings "1" and "true" count as on: other case
                                 // ("TRUE", "True"), a blank before or after ("1 ", " true"),
                                 // "11", "yes", "on", "0", "false", empty and unset all read as
                                 // off.
                                 EXPECT_EQ(on, row.On);
                               });

// TSwitchRow holds the three inputs of EngineSwitches and the complete switch list expected back,
// in order.
struct TSwitchRow {
  const char* Name;
  bool MediaStream, SpeechInput, Root;
  QStringList Switches;
};

// The rows pin the order: the two plugin and flash switches first, then "--enable-media-stream=1"
// and "--enable-speech-input=1" each only when its flag is true, then the GPU and site-per-process
// switches. Root picks the tail: "--no-sandbox" and "--no-zygote" for root,
// "--no-unsandboxed-zygote" for anyone else.
const bool EngineSwitchesTable = RegisterTable<TSwitchRow>(
    "EngineSwitches", __FILE__, __LINE__,
    {
        {"EndWithOnlyTheSandboxedZygoteForAnyoneButRoot", true, true, false,
         Strings("--enable-accelerated-plugins", "--enable-system-flash", "--enable-media-stream=1",
                 "--enable-speech-input=1", "--disable-gpu", "--disable-gpu-compositing",
                 "--site-per-process", "--no-unsandboxed-zygote")},
        {"EndWithNoSandboxAndNoZygoteForRoot", true, true, true,
         Strings("--enable-accelerated-plugins", "--enable-system-flash", "--enable-media-stream=1",
                 "--enable-speech-input=1", "--disable-gpu", "--disable-gpu-compositing",
                 "--site-per-process", "--no-sandbox", "--no-zygote")},
        {"LeaveOutMediaAndSpeechWhenTheyAreOff", false, false, false,
         Strings("--enable-accelerated-plugins", "--enable-system-flash", "--disable-gpu",
                 "--disable-gpu-compositing", "--site-per-process", "--no-unsandboxed-zygote")},
        {"LeaveOutOnlyMediaWhenOnlyItIsOff", false, true, false,
         Strings("--enable-accelerated-plugins", "--enable-system-flash", "--enable-speech-input=1",
                 "--disable-gpu", "--disable-gpu-compositing", "--site-per-process",
                 "--no-unsandboxed-zygote")},
    },
    [](const TSwitchRow& row) {
      // QStringList equality compares count and order, so a right switch in the wrong place fails
      // the row.
      EXPECT_EQ(EngineSwitches(row.MediaStream, row.SpeechInput, row.Root), row.Switches);
    });

struct TFlagsRow {
  const char* Name;
  QString Existing;
  QString Flags;
};

// Our flags come first, joined by single blanks, and the existing string follows after one blank,
// trimmed. A blank-only string counts as nothing, and a repeated flag is kept rather than merged,
// so "--b=2" follows "--b=1". Example: "  --x  " gives "--a --b=1 --x".
const bool EngineFlagsTable = RegisterTable<TFlagsRow>(
    "EngineFlags", __FILE__, __LINE__,
    {
        {"AreOursAloneWhenNothingWasSet", "", "--a --b=1"},
        {"AreOursAloneWhenOnlyBlanksWereSet", " \t ", "--a --b=1"},
        {"PutOursFirstAndKeepTheExistingOnes", "--x --y=\"a b\"", "--a --b=1 --x --y=\"a b\""},
        {"TrimTheExistingOnes", "  --x  ", "--a --b=1 --x"},
        {"KeepAnExistingFlagThatRepeatsOurs", "--b=2", "--a --b=1 --b=2"},
    },
    [](const TFlagsRow& row) {
      // Every row uses the same two flags of ours, so the rows differ only in the existing string.
      EXPECT_EQ(EngineFlags({"--a", "--b=1"}, row.Existing), row.Flags);
    });

// THelperStartRow is an argv as the program would receive it and whether it marks an engine helper
// start.
struct THelperStartRow {
  const char* Name;
  std::vector<const char*> Args;  // argv, program name first
  bool Helper;
};

// Only an argument after argv[0] that begins with "--type=" counts, wherever it stands and even
// with an empty value. "--type" with no "=", "x--type=renderer", the program name position itself
// and an empty argv all give false.
const bool HelperStartTable = RegisterTable<THelperStartRow>(
    "IsEngineHelperStart", __FILE__, __LINE__,
    {
        {"IsFalseForTheProgramAlone", {"lunvar"}, false},
        {"IsFalseForAnAddress", {"lunvar", "http://127.0.0.1/room/12345?u=1"}, false},
        {"IsTrueForATypeSwitch", {"lunvar", "--type=renderer"}, true},
        {"IsTrueForATypeSwitchAmongOthers",
         {"lunvar", "--no-sandbox", "--type=zygote", "--x"},
         true},
        {"IsTrueForAnEmptyType", {"lunvar", "--type="}, true},
        {"IsFalseForTheSwitchWithoutItsValue", {"lunvar", "--type"}, false},
        {"IsFalseForTheSwitchInsideAnArgument", {"lunvar", "x--type=renderer"}, false},
        {"IsFalseForTheProgramNameItself", {"--type=renderer"}, false},
        {"IsFalseWithoutArguments", {}, false},
    },
    [](const THelperStartRow& row) {
      // argc is taken from the vector's size, so the count and the array always agree, including
      // the empty row where argc is 0.
      EXPECT_EQ(IsEngineHelperStart(static_cast<int>(row.Args.size()), row.Args.data()),
                row.Helper);
    });

}  // namespace
