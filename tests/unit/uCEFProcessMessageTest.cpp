// The text form that carries a page's process message to the browser process.

#include "uCEFProcessMessage.h"

#include "uTestSupport.h"

namespace {

const QString Tag = QStringLiteral("lv0123456789abcdef:");

TCefProcessMessageRef Message(const QString& name, const QStringList& arguments) {
  auto message = TCefProcessMessageRef::New(name);
  for (int i = 0; i < arguments.size(); ++i) message.ArgumentList().SetString(i, arguments[i]);
  return message;
}

QStringList Arguments(const TCefProcessMessageRef& message) {
  QStringList arguments;
  for (int i = 0; i < message.ArgumentList().GetSize(); ++i)
    arguments << message.ArgumentList().GetString(i);
  return arguments;
}

struct TRoundTripRow {
  const char* Name;
  QString MessageName;
  QStringList Arguments;
};

const bool RoundTripTable = RegisterTable<TRoundTripRow>(
    "ProcessMessage", __FILE__, __LINE__,
    {
        {"KeepsANameWithoutArguments", "lv_vido_close_message", Strings()},
        {"KeepsANameAndOneArgument", "lv_vido_close_message", Strings("12345")},
        {"KeepsAnEmptyName", "", Strings("x")},
        {"KeepsEmptyArguments", "m", Strings("", "", "")},
        {"KeepsQuotes", R"(a"b'c`)", Strings(R"("")", "'", R"(\")")},
        {"KeepsNewlines", "a\nb", Strings("\n", "x\r\ny", U16(u"\u2028\u2029"))},
        {"KeepsNonAsciiText", QStringLiteral("Grüße"),
         Strings(QStringLiteral("中文"), QStringLiteral("\U0001F600"), U16(u"\xd800"))},
        {"KeepsTextThatLooksLikeItsOwnFraming", "3:abc", Strings("0:", "1:x2:", Tag, "9:")},
        {"KeepsAHundredThousandCharacterArgument", "m", Strings(QString(100000, u'x'), "after")},
    },
    [](const TRoundTripRow& row) {
      const auto decoded = DecodeProcessMessage(
          EncodeProcessMessage(Message(row.MessageName, row.Arguments), Tag), Tag);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->Name(), row.MessageName);
      EXPECT_EQ(Arguments(*decoded), row.Arguments);
    });

// The page side writes this form on its own, so it is pinned here character by character.
TEST(ProcessMessage, IsWrittenAsTagThenLengthPrefixedNameCountAndArguments) {
  EXPECT_EQ(
      EncodeProcessMessage(Message("ab", Strings("x", "", QStringLiteral("\U0001F600"))), "T:"),
      QStringLiteral("T:2:ab3:1:x0:2:\U0001F600"));
}

TEST(ProcessMessage, AcceptsLengthsOfNineDigits) {
  const auto decoded = DecodeProcessMessage("T:000000002:ab000000001:000000001:x", "T:");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->Name(), "ab");
  EXPECT_EQ(Arguments(*decoded), QStringList{"x"});
}

struct TRejectRow {
  const char* Name;
  QString Text;
  QString Tag;
};

const bool RejectTable = RegisterTable<TRejectRow>(
    "ProcessMessage", __FILE__, __LINE__,
    {
        {"RejectsAWrongTag", "lvB:2:ab0:", "lvA:"},
        {"RejectsATagThatDiffersInCase", "LVA:2:ab0:", "lvA:"},
        {"RejectsAMissingTag", "2:ab0:", "lvA:"},
        {"RejectsAnEmptyTag", "2:ab0:", ""},
        {"RejectsEmptyText", "", "T:"},
        {"RejectsTheTagAlone", "T:", "T:"},
        {"RejectsATruncatedName", "T:5:ab", "T:"},
        {"RejectsAMissingCount", "T:2:ab", "T:"},
        {"RejectsACountWithoutItsColon", "T:2:ab1", "T:"},
        {"RejectsAMissingArgument", "T:2:ab1:", "T:"},
        {"RejectsATruncatedArgument", "T:2:ab1:3:xy", "T:"},
        {"RejectsFewerArgumentsThanCounted", "T:2:ab2:1:x", "T:"},
        {"RejectsTrailingGarbage", "T:2:ab0:x", "T:"},
        {"RejectsAnExtraArgument", "T:2:ab1:1:x1:y", "T:"},
        {"RejectsALengthLongerThanTheRest", "T:9:ab0:", "T:"},
        {"RejectsAHugeLength", "T:999999999:ab0:", "T:"},
        {"RejectsALengthOfTenDigits", "T:0000000002:ab0:", "T:"},
        {"RejectsACountOfTenDigits", "T:2:ab0000000000:", "T:"},
        {"RejectsALengthWithoutDigits", "T::ab0:", "T:"},
        {"RejectsANegativeLength", "T:-2:ab0:", "T:"},
        {"RejectsALengthWithoutItsColon", "T:2ab0:", "T:"},
        {"RejectsNonAsciiDigits", QStringLiteral("T:٢:ab0:"), "T:"},
    },
    [](const TRejectRow& row) { EXPECT_FALSE(DecodeProcessMessage(row.Text, row.Tag)); });

}  // namespace
