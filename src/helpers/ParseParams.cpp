/*
 * Renders key and value pairs as a single text; both overloads share one routine for the entry and
 * differ only in how they walk their input.
 */
#include "helpers/ParseParams.h"

namespace ParseParams {
namespace {

QString Rendering(const QString& key, QString value) {
    // Backslashes go first; in the other order the backslash put before a quote would be doubled
    // too. The value a"b\c becomes a\"b\\c.
    value.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    value.replace(QLatin1String("\""), QLatin1String("\\\""));
    return key + QLatin1String("=\"") + value + QLatin1String("\" ");
}

}  // namespace

QString ToParamsString(const QVariantMap& dictionary) {
    QString result;
    for (auto entry = dictionary.constBegin(); entry != dictionary.constEnd(); ++entry)
        result += Rendering(entry.key(), entry.value().toString());
    // Drops the blank that follows the last entry.
    return result.trimmed();
}

QString ToParamsString(const QList<QPair<QString, QString>>& dictionary) {
    QString result;
    for (const auto& [key, value] : dictionary) result += Rendering(key, value);
    return result.trimmed();
}

}  // namespace ParseParams
