/*
 * Keeps translations in one process-wide table, by language and then by key, and falls back to the
 * caller's text when either is absent.
 */
#include "LocalText.h"

#include <QHash>
#include <QLocale>

namespace platform {
namespace {

struct Table {
    // "de_AT" gives "de", so translations are registered under the bare language code.
    QString language = QLocale::system().name().section(QLatin1Char('_'), 0, 0);
    QHash<QString, QHash<QString, QString>> byLanguage;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

QString LocalText::get(const QString& key, const QString& defaultText) {
    return get(key, defaultText, QString());
}

QString LocalText::get(const QString& key, const QString& defaultText, const QString& wanted) {
    // constFind() adds no entry, so asking for an unknown language leaves the table unchanged.
    const auto language = table().byLanguage.constFind(wanted.isEmpty() ? table().language : wanted);
    if (language == table().byLanguage.constEnd()) return defaultText;
    return language->value(key, defaultText);
}

QString LocalText::currentLanguage() { return table().language; }

void LocalText::setCurrentLanguage(const QString& language) { table().language = language; }

void LocalText::addTranslation(const QString& language, const QString& key, const QString& text) {
    table().byLanguage[language].insert(key, text);
}

}  // namespace platform
