/*
 * Turns the locale variables into language tags and an Accept-Language value. UserLanguages takes
 * the first variable that is not empty and splits it on ':'. LanguageTag strips each name's
 * codeset and modifier and checks its parts with Letters and Digits. AcceptLanguageList then adds
 * bare languages and weights the tags.
 */
#include "uCEFLocale.h"

#include <QtGlobal>

namespace {

bool Letters(const QString& text, int min, int max) {
  if (text.size() < min || text.size() > max) return false;
  for (const QChar c : text)
    if (c.unicode() > 0x7f || !c.isLetter()) return false;
  return true;
}

bool Digits(const QString& text, int count) {
  if (text.size() != count) return false;
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

TLocaleVariables LocaleVariablesFromEnvironment() {
  return {qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
          qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG")};
}

QString LanguageTag(const QString& localeName) {
  // language[_territory][.codeset][@modifier]
  QString name = localeName.trimmed();
  // With no '@', indexOf gives -1 and left(-1) keeps the whole string. The modifier goes first, so
  // "de_DE.UTF-8@euro" becomes "de_DE.UTF-8", then "de_DE".
  name = name.left(name.indexOf(u'@'));
  name = name.left(name.indexOf(u'.'));
  const QStringList parts = name.split(u'_');
  if (parts.size() > 2) return {};
  const QString language = parts[0].toLower();
  // Here "C" (one letter), "POSIX" (five) and an empty name all fail and give an empty tag.
  if (!Letters(language, 2, 3)) return {};
  if (parts.size() == 1) {
    if (language == u"en") return QStringLiteral("en-US");
    if (language == u"zh") return QStringLiteral("zh-CN");
    return language;
  }
  const QString territory = parts[1].toUpper();
  // A territory is two ASCII letters or three digits, so "es_419" gives "es-419".
  if (!Letters(territory, 2, 2) && !Digits(territory, 3)) return {};
  return language + u'-' + territory;
}

QStringList UserLanguages(const TLocaleVariables& variables) {
  QString chosen;
  for (const QString* value :
       {&variables.Language, &variables.LcAll, &variables.LcMessages, &variables.Lang}) {
    if (!value->isEmpty()) {
      chosen = *value;
      break;
    }
  }
  QStringList languages;
  for (const QString& name : chosen.split(u':')) {
    const QString tag = LanguageTag(name);
    // Names that map to one tag count once: LANGUAGE "en:en_US" yields only "en-US".
    if (!tag.isEmpty() && !languages.contains(tag)) languages << tag;
  }
  if (languages.isEmpty()) languages << QStringLiteral("en-US");
  return languages;
}

QString AcceptLanguageList(const QStringList& languages) {
  QStringList expanded;
  for (const QString& tag : languages) {
    if (!expanded.contains(tag)) expanded << tag;
    const QString language = tag.section(u'-', 0, 0);
    if (language != tag && !expanded.contains(language)) expanded << language;
  }
  QStringList weighted;
  for (qsizetype i = 0; i < expanded.size(); ++i) {
    if (i == 0) {
      weighted << expanded[i];
      continue;
    }
    // For ["zh-CN", "en-US"], expanded is zh-CN, zh, en-US, en, which gives
    // "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7". From index 9 on, every entry stays at q=0.1.
    const int tenths = std::max<int>(1, 10 - static_cast<int>(i));
    weighted << QStringLiteral("%1;q=0.%2").arg(expanded[i]).arg(tenths);
  }
  return weighted.join(u',');
}
