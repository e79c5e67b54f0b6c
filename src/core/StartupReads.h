#pragma once

#include <QString>

class NamedStrings;

namespace core {

// The account the preferences hold, as the engine loads it.
struct StoredAccount {
    QString userId;
    QString idToken;
    QString refreshToken;
};
StoredAccount storedAccount(const NamedStrings& prefs);

// Starts reading ahead, for the account stored in the preferences file,
// what this start will read from the database before the main window shows
// its lists (see cloud::readAheadStartupReads). Meant for the very start,
// before the application object: the reads then travel while the program
// sets up. False when no account is stored, as on a first start, which
// signs up before it reads anything.
bool readAheadStartupReads();

}  // namespace core
