#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "Crypto.h"

namespace standin {

class SqliteDb;
class SqliteReaders;

// A refusal of the identity service: the HTTP status and the service's
// error code ("EMAIL_EXISTS", "WEAK_PASSWORD : ...").
struct IdentityError : std::runtime_error {
    IdentityError(int status, const std::string& code) : std::runtime_error(code), status(status) {}
    int status;
};

// What a successful sign-up, sign-in, update or refresh hands back.
struct IssuedTokens {
    std::string localId;
    std::string email;  // empty for an anonymous account
    std::string displayName;
    std::string idToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
};

enum class TokenState { Valid, Expired, Invalid };

struct TokenCheck {
    TokenState state = TokenState::Invalid;
    std::string localId;
};

struct AccountChanges {
    std::optional<std::string> email;
    std::optional<std::string> password;
    std::optional<std::string> displayName;
};

// Accounts and their tokens. Passwords are kept only as salted PBKDF2
// hashes and tokens only as SHA-256 digests. At most mostAccounts are kept:
// nothing removes an account, so without a bound sign-ups would grow the
// database without end; past it a sign-up gets OPERATION_NOT_ALLOWED.
// Each account keeps only its newest kTokensKeptPerAccount ID tokens and as
// many refresh tokens, since sign-ins and renewals have no rate of their own.
// Changes go to db under its lock; a token check, which every database
// request makes, reads on a connection of readers and takes no lock that
// a write holds.
class Accounts {
public:
    static constexpr std::int64_t kTokensKeptPerAccount = 32;

    Accounts(SqliteDb& db, SqliteReaders& readers, std::int64_t tokenLifetimeSeconds,
             int passwordIterations = kPasswordIterations,
             std::int64_t mostAccounts = std::numeric_limits<std::int64_t>::max());

    IssuedTokens signUpAnonymous();
    IssuedTokens signUpWithPassword(const std::string& email, const std::string& password);
    IssuedTokens signIn(const std::string& email, const std::string& password);
    IssuedTokens update(const std::string& idToken, const AccountChanges& changes);
    IssuedTokens refresh(const std::string& refreshToken);

    TokenCheck checkIdToken(const std::string& idToken);

    // Test hooks.
    void expireAllIdTokens();
    // From now on token times are read from a clock standing at the given
    // second, so a test can step across a token's lifetime without waiting
    // for it to pass.
    void fixClock(std::int64_t secondsSinceEpoch);
    bool disable(const std::string& emailOrLocalId);

private:
    struct StoredUser;
    std::optional<StoredUser> findByEmail(const std::string& email);
    std::optional<StoredUser> findById(const std::string& localId);
    IssuedTokens issueTokens(const StoredUser& user, std::optional<std::string> refreshToken = std::nullopt);
    void keepNewestTokens(const std::string& localId);
    static TokenCheck checkIdTokenOn(SqliteDb& db, const std::string& idToken, std::int64_t now);
    std::int64_t nowSeconds() const;
    void requireRoomForAnother() const;

    SqliteDb& db_;
    SqliteReaders& readers_;
    std::int64_t tokenLifetime_;
    int passwordIterations_;
    std::int64_t mostAccounts_;
    std::int64_t accountCount_ = 0;  // counted at start, kept under the database lock
    // Token checks read it without the database lock.
    static constexpr std::int64_t kFollowSystemClock = std::numeric_limits<std::int64_t>::min();
    std::atomic<std::int64_t> fixedNow_{kFollowSystemClock};
};

bool isPlausibleEmail(const std::string& email);
std::string lowerCase(std::string text);

}  // namespace standin
