/*
 * Applies a language tag to Qt's default locale, to the engine's command line and to the installed
 * translators; an empty tag leaves each of them as it is.
 */
#include "uCEFLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

void Install(const QLocale& locale, const QString& name, const QString& folder) {
  // Parented to the application so that an installed translator lives as long as it does; one that
  // finds no file is deleted at once.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load(locale, name, QStringLiteral("_"), folder))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace

QStringList LanguageSwitches(const QString& tag) {
  if (tag.isEmpty()) return {};
  return {QStringLiteral("--lang=") + tag};
}

void UseLanguage(const QString& tag) {
  if (!tag.isEmpty()) QLocale::setDefault(QLocale(tag));
}

void InstallTranslations(const QString& tag) {
  if (tag.isEmpty() || !QCoreApplication::instance()) return;
  const QLocale locale(tag);
  Install(locale, QStringLiteral("lunvar"), QStringLiteral(":/i18n"));
  Install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
