#pragma once

#include <QString>

namespace platform {

// Localisable text constants, looked up by "Class.kName". Only the
// default (English) texts exist, so every lookup gives the default unless
// a translation has been registered for the current language.
class LocalText {
public:
    static QString get(const QString& key, const QString& defaultText);
    // The same in a given language; "" is the current one.
    static QString get(const QString& key, const QString& defaultText, const QString& language);
    static QString currentLanguage();
    static void setCurrentLanguage(const QString& language);
    static void addTranslation(const QString& language, const QString& key, const QString& text);
};

}  // namespace platform
