#pragma once
// Shared by the tests: Qt text in failure messages, tables of cases, UTF-16 literals.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <initializer_list>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0) *os << ", ";
    PrintTo(list[i], os);
  }
  *os << '}';
}

// A table of cases: each row becomes its own test case, Suite.<row's Name>, that runs the check
// on that row. Plain tests of the same suite may sit beside it.
template <class Row>
bool RegisterTable(const char* suite, const char* file, int line, std::initializer_list<Row> rows,
                   std::function<void(const Row&)> check) {
  class TRowTest : public ::testing::Test {
   public:
    TRowTest(Row row, std::function<void(const Row&)> check)
        : FRow(std::move(row)), FCheck(std::move(check)) {}
    void TestBody() override { FCheck(FRow); }

   private:
    Row FRow;
    std::function<void(const Row&)> FCheck;
  };
  for (const Row& row : rows) {
    // Declared as a plain test, so that the suite's fixture is the same as TEST()'s.
    ::testing::RegisterTest(
        suite, row.Name, nullptr, nullptr, file, line,
        [row, check]() -> ::testing::Test* { return new TRowTest(row, check); });
  }
  return true;
}

// A list in call form: unlike a braced list, it keeps a table's rows on few lines.
template <class... T>
QStringList Strings(const T&... s) {
  return {QString(s)...};
}

// For text that a narrow literal cannot hold, such as a lone surrogate.
inline QString U16(const char16_t* s) { return QStringView(s).toString(); }
