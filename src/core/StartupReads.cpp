/*
 * Takes the account strings out of the preferences and uses them to start database reads early,
 * giving up with false when the file cannot be read or holds no refresh token.
 */
#include "core/StartupReads.h"

#include "cloud/StartupReads.h"
#include "core/AppSettings.h"
#include "platform/Clock.h"
#include "prefs/NamedStrings.h"

namespace core {

StoredAccount storedAccount(const NamedStrings& prefs) {
    StoredAccount account;
    prefs.Get(QStringLiteral("userID"), account.userId);
    prefs.Get(QStringLiteral("userToken"), account.idToken);
    prefs.Get(QStringLiteral("userRefreshToken"), account.refreshToken);
    return account;
}

bool readAheadStartupReads() {
    NamedStrings prefs;
    if (!prefs.Read(prefsFilePath(), false)) return false;
    const StoredAccount account = storedAccount(prefs);
    // The refresh token alone decides whether an account counts as stored; the other two strings
    // are passed on unchecked.
    if (account.refreshToken.isEmpty()) return false;
    // Today is the main window's first date row, the one it opens on.
    cloud::readAheadStartupReads(account.userId, account.idToken, platform::Clock::now().date());
    return true;
}

}  // namespace core
