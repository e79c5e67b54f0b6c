#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace core {

// Local date and time as "YYYY-MM-DD HH:MM:SS", the form of every log stamp
// and of the SQL date-time texts.
QString sqlDateTime(const QDateTime& moment);

// Replaces secrets in a line before it is written anywhere: values of
// key=/auth= and of token or password members (query, form or JSON form),
// the user name and password written into an address, bearer tokens,
// anything shaped like a signed web token, and every literal
// text in knownSecrets (the engine's current tokens).
QString maskSecrets(const QString& line, const QStringList& knownSecrets = {});

// What a masked value becomes.
inline constexpr const char* kSecretMask = "********";

}  // namespace core
