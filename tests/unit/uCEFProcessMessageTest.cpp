// The text form that carries a page's process message to the browser process.

#include "uCEFProcessMessage.h"

#include "uTestSupport.h"

namespace {

// One tag serves every round trip. A row also passes it as an argument, which must come back as
// plain text.
const QString Tag = QStringLiteral("lv0123456789abcdef:");

// Puts each argument at its own index as a string.
TCefProcessMessageRef Message(const QString& name, const QStringList& arguments) {
  auto message = TCefProcessMessageRef::New(name);
  for (int i = 0; i < arguments.size(); ++i) message.ArgumentList().SetString(i, arguments[i]);
  return message;
}

// Reads the arguments back in index order, so an empty list round-trips as an empty list.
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
  TCefFrameRef Frame = TCefFrameRef(QStringLiteral("https://example.com"), true);
};

// The rows cover text that could confuse a parser: quotes, line and paragraph separators, a lone
// surrogate, a 100000-character argument, and names, arguments and origins shaped like the
// length-prefixed framing.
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
        {"KeepsAChildFrame", "m", Strings("x"), TCefFrameRef(QStringLiteral("http://a:81"), false)},
        {"KeepsAnOpaqueOrigin", "m", Strings("x"), TCefFrameRef(QStringLiteral("null"), false)},
        {"KeepsAnEmptyOrigin", "m", Strings("x"), TCefFrameRef(QString(), true)},
        {"KeepsAnOriginThatLooksLikeFraming", "m", Strings("x"),
         TCefFrameRef(QStringLiteral("1:x0"), true)},
    },
    [](const TRoundTripRow& row) {
      // Decoding with the same tag must give back every field of the frame and the message.
      const auto decoded = DecodeProcessMessage(
          EncodeProcessMessage(row.Frame, Message(row.MessageName, row.Arguments), Tag), Tag);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->Frame.GetOrigin(), row.Frame.GetOrigin());
      EXPECT_EQ(decoded->Frame.IsMain(), row.Frame.IsMain());
      EXPECT_EQ(decoded->Message.Name(), row.MessageName);
      EXPECT_EQ(Arguments(decoded->Message), row.Arguments);
    });

// The page side writes this form on its own, so it is pinned here character by character.
TEST(ProcessMessage, IsWrittenAsTagThenOriginMainLengthPrefixedNameCountAndArguments) {
  EXPECT_EQ(
      EncodeProcessMessage(TCefFrameRef(QStringLiteral("http://a"), true),
                           Message("ab", Strings("x", "", QStringLiteral("\U0001F600"))), "T:"),
      QStringLiteral("T:8:http://a12:ab3:1:x0:2:\U0001F600"));
  // An opaque origin is written as 4:null, a child frame as 0, and no arguments as the count 0:.
  EXPECT_EQ(
      EncodeProcessMessage(TCefFrameRef(QStringLiteral("null"), false), Message("ab", {}), "T:"),
      QStringLiteral("T:4:null02:ab0:"));
}

TEST(ProcessMessage, AcceptsLengthsOfNineDigits) {
  // Every length and the count here carry leading zeros up to nine digits. They still give origin
  // o, a main frame, name ab and one argument x.
  const auto decoded =
      DecodeProcessMessage("T:000000001:o1000000002:ab000000001:000000001:x", "T:");
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->Frame.GetOrigin(), "o");
  EXPECT_TRUE(decoded->Frame.IsMain());
  EXPECT_EQ(decoded->Message.Name(), "ab");
  EXPECT_EQ(Arguments(decoded->Message), QStringList{"x"});
}

struct TRejectRow {
  const char* Name;
  QString Text;
  QString Tag;
};

// The tag must match exactly, case included. Each length must be ASCII digits, at most nine of
// them, ended by a colon and no longer than the text left. The main mark must be 0 or 1. There
// must be exactly as many arguments as counted, with nothing after the last.
const bool RejectTable = RegisterTable<TRejectRow>(
    "ProcessMessage", __FILE__, __LINE__,
    {
        {"RejectsAWrongTag", "lvB:2:ab0:", "lvA:"},
        {"RejectsATagThatDiffersInCase", "LVA:2:ab0:", "lvA:"},
        {"RejectsAMissingTag", "2:ab0:", "lvA:"},
        {"RejectsAnEmptyTag", "2:ab0:", ""},
        {"RejectsEmptyText", "", "T:"},
        {"RejectsTheTagAlone", "T:", "T:"},
        {"RejectsATruncatedName", "T:0:15:ab", "T:"},
        {"RejectsAMissingCount", "T:0:12:ab", "T:"},
        {"RejectsACountWithoutItsColon", "T:0:12:ab1", "T:"},
        {"RejectsAMissingArgument", "T:0:12:ab1:", "T:"},
        {"RejectsATruncatedArgument", "T:0:12:ab1:3:xy", "T:"},
        {"RejectsFewerArgumentsThanCounted", "T:0:12:ab2:1:x", "T:"},
        {"RejectsTrailingGarbage", "T:0:12:ab0:x", "T:"},
        {"RejectsAnExtraArgument", "T:0:12:ab1:1:x1:y", "T:"},
        {"RejectsALengthLongerThanTheRest", "T:0:19:ab0:", "T:"},
        {"RejectsAHugeLength", "T:0:1999999999:ab0:", "T:"},
        {"RejectsALengthOfTenDigits", "T:0:10000000002:ab0:", "T:"},
        {"RejectsACountOfTenDigits", "T:0:12:ab0000000000:", "T:"},
        {"RejectsALengthWithoutDigits", "T:0:1:ab0:", "T:"},
        {"RejectsANegativeLength", "T:0:1-2:ab0:", "T:"},
        {"RejectsALengthWithoutItsColon", "T:0:12ab0:", "T:"},
        {"RejectsNonAsciiDigits", QStringLiteral("T:0:1٢:ab0:"), "T:"},
        {"RejectsAMissingOrigin", "T:2:ab0:", "T:"},
        {"RejectsAMissingMainMark", "T:0:2:ab0:", "T:"},
        {"RejectsAMainMarkOtherThanZeroOrOne", "T:0:x2:ab0:", "T:"},
        {"RejectsATruncatedOrigin", "T:9:http", "T:"},
        {"RejectsTheOriginAlone", "T:1:o1", "T:"},
    },
    [](const TRejectRow& row) { EXPECT_FALSE(DecodeProcessMessage(row.Text, row.Tag)); });

}  // namespace
