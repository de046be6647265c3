// The address key, the exit script built from it, and the close request that names it.

#include "uAddressKey.h"

#include <optional>

#include "uTestSupport.h"

namespace {

// One case of a text table. Name is the case's name, Input goes to the function under test, and
// Expected is what that function must return. ExitScriptLiteralTable leaves Expected empty and
// does not read it.
struct TTextRow {
  const char* Name;
  QString Input;
  QString Expected;
};

// ---- AddressKey ----

const bool AddressKeyTable = RegisterTable<TTextRow>(
    "AddressKey", __FILE__, __LINE__,
    {
        {"TakesTheTextBetweenTheLastSlashAndTheFirstQuestionMark",
         "scheme://server/room/12345?user=7", "12345"},
        {"IsEmptyWithoutAQuestionMark", "scheme://server/room/12345", ""},
        {"IsEmptyWhenNothingIsBetweenTheSlashAndTheQuestionMark", "scheme://server/room/?x=1", ""},
        {"IsEmptyWhenTheLastSlashComesAfterTheQuestionMark", "scheme://server/a?next=/b", ""},
        {"TakesEverythingBeforeTheQuestionMarkWhenThereIsNoSlash", "12345?x", "12345"},
        {"EndsAtTheFirstOfSeveralQuestionMarks", "scheme://server/room/12345?a?b", "12345"},
        {"IsEmptyForAnEmptyAddress", "", ""},
        {"IsEmptyForABlankAddress", " \t\n ", ""},
        {"KeepsPercentEncodingUndecoded", "scheme://server/room/ab%20c%3F?x=%2F", "ab%20c%3F"},
        {"ComesOutRightAfterACharacterOutsideTheBasicPlane",
         QStringLiteral("scheme://server/\U0001F600room\U0001F600/12345?user=7"), "12345"},
        {"CountsACharacterOutsideTheBasicPlaneAsTwoUnits",
         QStringLiteral("scheme://server/room/\U0001F600123?user=7"),
         QStringLiteral("\U0001F600123")},
        {"KeepsTheBlanksOfAnUntrimmedKey", "scheme://server/room/ 12345 ?user=7", " 12345 "},
    },
    [](const TTextRow& row) { EXPECT_EQ(AddressKey(row.Input), row.Expected); });

// ---- Trim ----

const bool TrimTable = RegisterTable<TTextRow>(
    "Trim", __FILE__, __LINE__,
    {
        {"RemovesSpacesAndControlCodesFromBothEnds",
         QChar(0) + U16(u"\u0001\t\n\r\u001f abc \u0020\u000b") + QChar(0), "abc"},
        {"KeepsBlanksInside", "  a b\tc  ", "a b\tc"},
        {"KeepsANoBreakSpace", U16(u"\u00a0abc\u00a0"), U16(u"\u00a0abc\u00a0")},
        {"KeepsAnIdeographicSpace", U16(u"\u3000abc\u3000"), U16(u"\u3000abc\u3000")},
        {"KeepsTheFirstCodeAboveASpace", "!abc!", "!abc!"},
        {"MakesABlankStringEmpty", " \t\r\n ", ""},
        {"LeavesEmptyEmpty", "", ""},
    },
    [](const TTextRow& row) { EXPECT_EQ(Trim(row.Input), row.Expected); });

// ---- ExitScript ----

const bool ExitScriptTable = RegisterTable<TTextRow>(
    "ExitScript", __FILE__, __LINE__,
    {
        {"PastesANumberAsItIs", "12345", "quitRTC(12345,true)"},
        {"PastesZeroAsItIs", "0", "quitRTC(0,true)"},
        {"PastesFifteenDigitsAsANumber", "123456789012345", "quitRTC(123456789012345,true)"},
        // Anything else would reach the page as another value, or as an error.
        {"QuotesSixteenDigits", "1234567890123456", R"(quitRTC("1234567890123456",true))"},
        {"QuotesALeadingZero", "0123", R"(quitRTC("0123",true))"},
        {"QuotesTwoZeros", "00", R"(quitRTC("00",true))"},
        {"QuotesAHexNumber", "0x1F", R"(quitRTC("0x1F",true))"},
        {"QuotesAnExponent", "1e3", R"(quitRTC("1e3",true))"},
        {"QuotesANumericSeparator", "1_0", R"(quitRTC("1_0",true))"},
        {"QuotesADecimalPoint", "1.5", R"(quitRTC("1.5",true))"},
        {"QuotesASign", "-1", R"(quitRTC("-1",true))"},
        {"QuotesAnIdentifier", "abc", R"(quitRTC("abc",true))"},
        {"QuotesLettersAndDigits", "a1b2", R"(quitRTC("a1b2",true))"},
        {"QuotesAKeyword", "debugger", R"(quitRTC("debugger",true))"},
        {"QuotesThis", "this", R"(quitRTC("this",true))"},
        {"QuotesTheFunctionsOwnName", "quitRTC", R"(quitRTC("quitRTC",true))"},
        {"QuotesUnderscoreAndDollar", "_$x1", R"(quitRTC("_$x1",true))"},
        {"QuotesANumberWithBlanksAroundUntrimmed", " 123 ", R"(quitRTC(" 123 ",true))"},
        {"QuotesAnInjectionAttempt", "1),evil(1", R"(quitRTC("1),evil(1",true))"},
        {"EscapesADoubleQuote", R"(a"b)", R"(quitRTC("a\"b",true))"},
        {"QuotesASingleQuote", "a'b", R"(quitRTC("a'b",true))"},
        {"EscapesABackslash", R"(a\b)", R"(quitRTC("a\\b",true))"},
        {"EscapesANewline", "a\nb", R"(quitRTC("a\u000ab",true))"},
        {"EscapesACarriageReturn", "a\rb", R"(quitRTC("a\u000db",true))"},
        {"EscapesTheLineSeparator", U16(u"a\u2028b"), R"(quitRTC("a\u2028b",true))"},
        {"EscapesTheParagraphSeparator", U16(u"a\u2029b"), R"(quitRTC("a\u2029b",true))"},
        {"EscapesALoneHighSurrogate", U16(u"a\xd800z"), R"(quitRTC("a\ud800z",true))"},
        {"EscapesALoneLowSurrogate", U16(u"a\xdc00z"), R"(quitRTC("a\udc00z",true))"},
        {"KeepsASurrogatePair", QStringLiteral("a\U0001F600"),
         QStringLiteral("quitRTC(\"a\U0001F600\",true)")},
        {"QuotesNonAsciiLetters", QStringLiteral("raumä"),
         QStringLiteral("quitRTC(\"raumä\",true)")},
        {"QuotesAKeyWithBlanksInside", "a b", R"(quitRTC("a b",true))"},
    },
    [](const TTextRow& row) { EXPECT_EQ(ExitScript(row.Input), row.Expected); });

// Reads one string literal as the page's parser would, refusing any raw quote, line terminator
// or lone surrogate inside it. Gives its value, or nothing when the text is not one literal.
std::optional<QString> ReadStringLiteral(const QString& text) {
  // Both quotes are required. A lone `"` starts and ends with a quote but has one unit, so the
  // size check refuses it.
  if (text.size() < 2 || !text.startsWith(u'"') || !text.endsWith(u'"')) return std::nullopt;
  QString value;
  // Only the units between the quotes are read; the last index, size() - 1, is the closing quote.
  // A raw `"` anywhere inside would have ended the literal early, so it is refused. For `"a"b"`,
  // the unit at index 2 is a quote and the result is nullopt.
  for (qsizetype i = 1; i < text.size() - 1; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'"' || c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) return std::nullopt;
    // A high surrogate must be followed by a low one that is still inside the quotes. The bound i
    // + 1 < size() - 1 keeps the closing quote from being taken as that partner. For `"x\xd800"`
    // the high surrogate is the last inner unit and is refused.
    if (QChar::isHighSurrogate(c) &&
        !(i + 1 < text.size() - 1 && QChar::isLowSurrogate(text[i + 1].unicode())))
      return std::nullopt;
    // A low surrogate is accepted only right after a high one. The condition i > 1 keeps the
    // opening quote from being looked at as its partner.
    if (QChar::isLowSurrogate(c) && !(i > 1 && QChar::isHighSurrogate(text[i - 1].unicode())))
      return std::nullopt;
    if (c != u'\\') {
      value += QChar(c);
      continue;
    }
    // A backslash takes the next unit with it. If that next unit is the closing quote, the literal
    // would never end, so it is refused. For `"a\"` (4 units), the backslash is at index 2, ++i
    // gives 3, which equals size() - 1, and the result is nullopt.
    if (++i >= text.size() - 1) return std::nullopt;
    const char16_t escaped = text[i].unicode();
    if (escaped == u'"' || escaped == u'\\') {
      value += QChar(escaped);
    } else if (escaped == u'u' && i + 4 < text.size() - 1) {
      bool ok = false;
      // The four units are read as base 16; `ok` turns false when any of them is not a hex digit.
      // The unit is appended first, but a false `ok` returns nullopt, so it never reaches the
      // caller.
      value += QChar(static_cast<char16_t>(text.mid(i + 1, 4).toUInt(&ok, 16)));
      if (!ok) return std::nullopt;
      // Steps over the four digits; the loop's ++i then moves past the last one.
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  // The decoded value, which the row then compares with the key it started from.
  return value;
}

// Whatever a key that is not plain holds, the page reads it back as the one argument.
const bool ExitScriptLiteralTable = RegisterTable<TTextRow>(
    "ExitScript", __FILE__, __LINE__,
    {
        {"PassesAnInjectionAttemptAsOneStringLiteral", "1),evil(1", {}},
        {"PassesAQuoteClosingInjectionAsOneStringLiteral", R"(x"),evil("x)", {}},
        {"PassesALineEndingInjectionAsOneStringLiteral", "x\n,evil()//", {}},
        {"PassesQuotesAsOneStringLiteral", R"("'`)", {}},
        {"PassesBackslashesAsOneStringLiteral", R"(\\\"\)", {}},
        {"PassesATrailingBackslashAsOneStringLiteral", R"(a\)", {}},
        {"PassesLineTerminatorsAsOneStringLiteral", U16(u"\n\r\u2028\u2029"), {}},
        {"PassesControlCodesAsOneStringLiteral", U16(u"\u0001\u001f\u007f"), {}},
        {"PassesLoneSurrogatesAsOneStringLiteral", U16(u"\xdc00-\xd800"), {}},
        {"PassesSwappedSurrogatesAsOneStringLiteral", U16(u"\xdc00\xd800"), {}},
        {"PassesNonAsciiLettersAsOneStringLiteral", QStringLiteral("Grüße中文"), {}},
        {"PassesBlanksAroundOtherTextAsOneStringLiteral", " a-b ", {}},
        {"PassesOnlyBlanksAsOneStringLiteral", "   ", {}},
        {"PassesNothingAsOneStringLiteral", "", {}},
        {"PassesAnIdentifierAsOneStringLiteral", "abc", {}},
        {"PassesALeadingZeroNumberAsOneStringLiteral", "0123", {}},
    },
    [](const TTextRow& row) {
      // The one-argument form: the key alone, with no origin check around the call.
      const QString script = ExitScript(row.Input);
      const QString head = QStringLiteral("quitRTC(");
      const QString tail = QStringLiteral(",true)");
      // The script is printed when this fails. The ASSERT ends the row there, so the mid() below
      // only runs on a script with both ends in place.
      ASSERT_TRUE(script.startsWith(head) && script.endsWith(tail)) << script.toStdString();
      // Cuts the head and the tail off. For `quitRTC("abc",true)` (19 units) this is mid(8, 19 - 8
      // - 6), which leaves `"abc"`.
      const auto value =
          ReadStringLiteral(script.mid(head.size(), script.size() - head.size() - tail.size()));
      // nullopt means the argument is not one literal, for instance because a quote or line
      // terminator in the key ended it early.
      ASSERT_TRUE(value.has_value()) << script.toStdString();
      // The decoded literal equals the key, so the page gets the key as the single first argument.
      // For the empty key the script is `quitRTC("",true)` and the literal `""` decodes to empty.
      EXPECT_EQ(*value, row.Input);
    });

// ---- The origin the exit script checks where it runs ----

const bool AddressOriginTable = RegisterTable<TTextRow>(
    "AddressOrigin", __FILE__, __LINE__,
    {
        {"IsSchemeAndHost", "https://example.com/room/12345?u=1", "https://example.com"},
        {"KeepsAPortThatIsNotTheDefault", "http://127.0.0.1:8080/room/1?x",
         "http://127.0.0.1:8080"},
        {"LeavesOutTheHttpsDefaultPort", "https://example.com:443/r?x", "https://example.com"},
        {"LeavesOutTheHttpDefaultPort", "http://example.com:80/r?x", "http://example.com"},
        {"KeepsAnotherSchemesDefaultPort", "http://example.com:443/r?x", "http://example.com:443"},
        {"IsInLowerCase", "HTTPS://EXAMPLE.COM/Room/1?x", "https://example.com"},
        {"LeavesOutUserAndPassword", "https://user:pw@example.com/r?x", "https://example.com"},
        {"PutsAnIpv6HostInBrackets", "http://[::1]:8080/r?x", "http://[::1]:8080"},
        {"GivesANonAsciiHostInAsciiForm", QStringLiteral("https://bücher.de/r?x"),
         "https://xn--bcher-kva.de"},
        {"IsFileForAFileAddress", "file:///home/u/room/1?x", "file://"},
        {"IsEmptyForAnAddressWithoutAHost", "data:text/html,room/1?x", ""},
        {"IsEmptyForAboutBlank", "about:blank", ""},
        {"IsEmptyForARelativeAddress", "room/12345?u=1", ""},
        {"IsEmptyForAnEmptyAddress", "", ""},
        {"IsEmptyForAHostThatCouldEndAStringLiteral", R"(http://x"),evil("/12345?u=1)", ""},
    },
    [](const TTextRow& row) { EXPECT_EQ(AddressOrigin(row.Input), row.Expected); });

// Key and Address go to the two-argument ExitScript. An empty Expected means that no script is
// produced at all.
struct TGuardedRow {
  const char* Name;
  QString Key;
  QString Address;
  QString Expected;
};

const bool GuardedExitScriptTable = RegisterTable<TGuardedRow>(
    "ExitScript", __FILE__, __LINE__,
    {
        {"ChecksTheOriginBeforeNamingANumber", "12345", "https://example.com/room/12345?u=1",
         R"(if(location.origin==="https://example.com")quitRTC(12345,true))"},
        {"ChecksTheOriginWithItsPortBeforeNamingAString", "abc",
         "http://127.0.0.1:8080/room/abc?u=1",
         R"(if(location.origin==="http://127.0.0.1:8080")quitRTC("abc",true))"},
        {"ChecksAFileOrigin", "12345", "file:///r/12345?u",
         R"(if(location.origin==="file://")quitRTC(12345,true))"},
        {"QuotesAnInjectionAttemptInTheKey", "1),evil(1", "https://example.com/1),evil(1?u",
         R"(if(location.origin==="https://example.com")quitRTC("1),evil(1",true))"},
        {"IsNothingForAnAddressWithoutAnOrigin", "12345", "data:text/html,12345?u", ""},
        {"IsNothingForAnAddressWhoseHostCouldAddScript", "12345", R"(http://x"),evil("/12345?u=1)",
         ""},
    },
    [](const TGuardedRow& row) { EXPECT_EQ(ExitScript(row.Key, row.Address), row.Expected); });

// ---- SameOrigin ----

struct TOriginRow {
  // A and B are two addresses; Same says whether their origins must match.
  const char* Name;
  QString A, B;
  bool Same;
};

const bool SameOriginTable = RegisterTable<TOriginRow>(
    "SameOrigin", __FILE__, __LINE__,
    {
        {"HoldsForAnotherPathAndQuery", "http://h:8080/room/1?u=1", "http://h:8080/x#y", true},
        {"HoldsForTheDefaultPortWrittenOrNot", "https://h/room/1?u=1", "https://h:443/", true},
        {"HoldsForHostAndSchemeInOtherCase", "HTTP://H.example/a", "http://h.example/b", true},
        {"FailsForAnotherHost", "http://127.0.0.1:80/a", "http://localhost:80/a", false},
        {"FailsForAnotherPort", "http://h:8080/a", "http://h:8081/a", false},
        {"FailsForAnotherScheme", "http://h/a", "https://h/a", false},
        {"FailsForASubdomain", "http://a.h/a", "http://h/a", false},
        {"FailsForAboutBlankAgainstAPage", "about:blank", "http://h/a", false},
        {"FailsForNothingShownYet", "", "http://h/room/1?u=1", false},
        {"FailsForAnAddressWithoutAScheme", "h/room/1?u=1", "h/room/1?u=1", false},
    },
    [](const TOriginRow& row) {
      // Each row is run in both orders, so the relation must be symmetric. The last row shows that
      // two equal texts with no scheme still do not match: an empty origin matches nothing, not
      // even itself.
      EXPECT_EQ(SameOrigin(row.A, row.B), row.Same);
      EXPECT_EQ(SameOrigin(row.B, row.A), row.Same);
    });

// ---- CloseRequestNamesKey ----

struct TMatchRow {
  // Argument is what the close request named, Key is the key it is checked against, and Matches is
  // the expected answer.
  const char* Name;
  QString Argument;
  QString Key;
  bool Matches;
};

// The rows fix the rule. The argument is trimmed of units up to 32 at both ends, while the key is
// compared as it is. Only ASCII letters are folded: "@[" against "`{" differs by 0x20 like a case
// pair but is not letters, so it does not match, and the Kelvin sign against "k" does not match
// either. An empty side never matches. A blank argument trims to empty, so it fails even against
// the same blanks. A key with blanks around it is longer than any trimmed argument of the same
// text, so it never matches.
const bool CloseRequestNamesKeyTable = RegisterTable<TMatchRow>(
    "CloseRequestNamesKey", __FILE__, __LINE__,
    {
        {"MatchesTheSameText", "12345", "12345", true},
        {"MatchesAnArgumentWithBlanksAround", " \t12345\n ", "12345", true},
        {"MatchesAsciiLettersThatDifferInCase", "Room7", "room7", true},
        {"MatchesUpperCaseAgainstLowerCase", "ROOM7", "room7", true},
        {"MatchesEqualNonAsciiLettersBesideFoldedAscii", QStringLiteral("RAUMä"),
         QStringLiteral("raumä"), true},
        {"DoesNotMatchNonAsciiLettersThatDifferInCase", QStringLiteral("ä"), QStringLiteral("Ä"),
         false},
        {"DoesNotMatchTheKelvinSignAgainstK", U16(u"\u212a"), "k", false},
        {"DoesNotMatchSymbolsOneBitApart", "@[", "`{", false},
        {"DoesNotMatchAShorterArgument", "1234", "12345", false},
        {"DoesNotMatchALongerArgument", "123456", "12345", false},
        {"DoesNotMatchADifferentKey", "54321", "12345", false},
        {"DoesNotMatchAnEmptyKey", "12345", "", false},
        {"DoesNotMatchAnEmptyArgument", "", "12345", false},
        {"DoesNotMatchEmptyAgainstEmpty", "", "", false},
        {"DoesNotMatchABlankArgument", " \t ", "12345", false},
        {"DoesNotMatchABlankArgumentAgainstTheSameBlanks", "   ", "   ", false},
        {"DoesNotMatchAKeyWithBlanksAroundAgainstTheSameArgument", " 12345 ", " 12345 ", false},
        {"DoesNotMatchAKeyWithBlanksAroundAgainstTheBareArgument", "12345", " 12345 ", false},
    },
    [](const TMatchRow& row) {
      // The expected answer comes straight from the row, so every case above is checked once, in
      // the argument-then-key order.
      EXPECT_EQ(CloseRequestNamesKey(row.Argument, row.Key), row.Matches);
    });

}  // namespace
