#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

// A readable key="value" rendering of a dictionary, for log copies.
namespace ParseParams {

// Each entry as key="value", joined by one blank. In the value, every
// backslash is doubled and then every double quote gets a backslash before
// it; keys are not escaped. Keys follow the dictionary's own order.
QString ToParamsString(const QVariantMap& dictionary);
// The same, in the order the pairs were added (as QUrlQuery::queryItems gives them).
QString ToParamsString(const QList<QPair<QString, QString>>& dictionary);

}  // namespace ParseParams
