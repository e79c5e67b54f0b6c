/*
 * Signs accounts up and in, changes them, renews their tokens and checks ID tokens, with all
 * lasting state in SQLite tables. A sign-up, sign-in, update or refresh validates its input, takes
 * the database lock, and ends in issueTokens inside a transaction that is committed before the
 * tokens are returned. Password hashing is done before the lock is taken for the write. A token
 * check goes to a reader connection instead and takes no lock on the writing one. The account
 * count in memory is read from the table once and then raised after each committed sign-up.
 */
#include "Accounts.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Crypto.h"
#include "SqliteDb.h"
#include "SqliteReaders.h"

namespace standin {

namespace {

// Compared with std::string::size, so it counts bytes. The number is also spelled out in
// kWeakPassword, and the two must change together.
constexpr size_t kMinPasswordLength = 6;
const char* const kWeakPassword = "WEAK_PASSWORD : Password should be at least 6 characters";
const char* const kNoMoreAccounts = "OPERATION_NOT_ALLOWED : No more accounts can be made.";

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 28 letters and digits, the shape of the service's user ids.
std::string newLocalId() {
    // The 62 characters match the % 62 below: byte 64 gives index 2, the letter C. A change to the
    // alphabet must change that number too.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[28];
    // Only a return of 1 means the buffer was filled; going on after a failure would build the id
    // from uninitialised bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes available");
    std::string id;
    for (unsigned char b : bytes) id.push_back(alphabet[b % 62]);
    return id;
}

void requireStrongPassword(const std::string& password) {
    if (password.size() < kMinPasswordLength) throw IdentityError(400, kWeakPassword);
}

}  // namespace

// One users row in memory. It is filled by position in findById and in both sign-ups, so a field
// added or moved here must be matched in those places. An empty hash marks an account without a
// password.
struct Accounts::StoredUser {
    std::string localId;
    std::string email;
    std::string salt;
    std::string hash;
    int iterations = 0;
    std::string displayName;
    bool disabled = false;
};

bool isPlausibleEmail(const std::string& email) {
    if (email.size() > 254) return false;
    auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    auto dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
    // Refuses spaces, control characters and DEL. Taking the byte as unsigned keeps bytes from
    // 0x80 up above the space, so letters outside ASCII pass.
    return std::none_of(email.begin(), email.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Accounts::Accounts(SqliteDb& db, SqliteReaders& readers, std::int64_t tokenLifetimeSeconds,
                   int passwordIterations, std::int64_t mostAccounts)
    : db_(db),
      readers_(readers),
      tokenLifetime_(tokenLifetimeSeconds),
      passwordIterations_(passwordIterations),
      mostAccounts_(mostAccounts) {
    std::lock_guard lock(db_.mutex());
    // SQLite lets a UNIQUE column hold many NULLs, which is what allows any number of accounts
    // without an email. The token tables keep their implicit rowid, which keepNewestTokens sorts
    // by.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS users ("
        "  local_id TEXT PRIMARY KEY, email TEXT UNIQUE, salt TEXT, hash TEXT, iterations INTEGER,"
        "  display_name TEXT NOT NULL DEFAULT '', disabled INTEGER NOT NULL DEFAULT 0, created_at INTEGER);"
        "CREATE TABLE IF NOT EXISTS id_tokens ("
        "  token_hash TEXT PRIMARY KEY, local_id TEXT NOT NULL REFERENCES users(local_id),"
        "  expires_at INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS refresh_tokens ("
        "  token_hash TEXT PRIMARY KEY, local_id TEXT NOT NULL REFERENCES users(local_id));");
    accountCount_ = intOf(db_.query("SELECT COUNT(*) FROM users")[0][0]);
}

// Called with the database lock held.
void Accounts::requireRoomForAnother() const {
    // With a limit of 3, a count of 2 lets the third sign-up through and a count of 3 refuses the
    // next.
    if (accountCount_ >= mostAccounts_) throw IdentityError(400, kNoMoreAccounts);
}

std::optional<Accounts::StoredUser> Accounts::findByEmail(const std::string& email) {
    auto rows = db_.query("SELECT local_id FROM users WHERE email = ?", {lowerCase(email)});
    if (rows.empty()) return std::nullopt;
    return findById(textOf(rows[0][0]));
}

// The caller holds the database lock. The columns are selected in the order of the StoredUser
// fields, since the result is built by position.
std::optional<Accounts::StoredUser> Accounts::findById(const std::string& localId) {
    auto rows = db_.query(
        "SELECT local_id, email, salt, hash, iterations, display_name, disabled FROM users WHERE local_id = "
        "?",
        {localId});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    return StoredUser{
        textOf(r[0]), textOf(r[1]),    textOf(r[2]), textOf(r[3]), static_cast<int>(intOf(r[4])),
        textOf(r[5]), intOf(r[6]) != 0};
}

// Runs inside the caller's lock and transaction, after the user's row exists, because the token
// rows refer to it. The tokens themselves go only into the reply; the tables get their digests. A
// refresh token passed in is handed back unchanged and gets no new row.
IssuedTokens Accounts::issueTokens(const StoredUser& user, std::optional<std::string> refreshToken) {
    IssuedTokens tokens;
    tokens.localId = user.localId;
    tokens.email = user.email;
    tokens.displayName = user.displayName;
    tokens.idToken = randomHex(32);
    tokens.expiresIn = tokenLifetime_;
    // The sweep leaves a token in place for a day past its expiry, so that a check can still
    // answer Expired; once the row is gone the answer is Invalid.
    std::int64_t now = nowSeconds();
    // Long-expired tokens only take space.
    db_.query("DELETE FROM id_tokens WHERE expires_at < ?", {now - 86400});
    db_.query("INSERT INTO id_tokens (token_hash, local_id, expires_at) VALUES (?, ?, ?)",
              {sha256Hex(tokens.idToken), user.localId, now + tokenLifetime_});
    if (refreshToken) {
        tokens.refreshToken = *refreshToken;
    } else {
        tokens.refreshToken = randomHex(40);
        db_.query("INSERT INTO refresh_tokens (token_hash, local_id) VALUES (?, ?)",
                  {sha256Hex(tokens.refreshToken), user.localId});
    }
    // Trimming follows the inserts so that the new rows count among those kept: a 33rd sign-in
    // drops the account's oldest refresh token. A refresh does not renumber its token, so later
    // sign-ins can still push it out.
    keepNewestTokens(user.localId);
    return tokens;
}

// Called with the database lock held. Rows are numbered in the order they
// were issued, so the highest numbers are the newest tokens.
void Accounts::keepNewestTokens(const std::string& localId) {
    for (const char* table : {"id_tokens", "refresh_tokens"}) {
        // A table name cannot be a bound parameter, so it is joined in from the fixed list above.
        // The id is bound twice, since the inner query must rank this account's rows alone.
        db_.query(std::string("DELETE FROM ") + table +
                      " WHERE local_id = ? AND rowid NOT IN (SELECT rowid FROM " + table +
                      " WHERE local_id = ? ORDER BY rowid DESC LIMIT ?)",
                  {localId, localId, kTokensKeptPerAccount});
    }
}

IssuedTokens Accounts::signUpAnonymous() {
    std::lock_guard lock(db_.mutex());
    requireRoomForAnother();
    // Declared after the lock, so it is destroyed first and the transaction is over before another
    // thread can take the mutex.
    Transaction tx(db_);
    StoredUser user{newLocalId(), "", "", "", 0, "", false};
    db_.query("INSERT INTO users (local_id, created_at) VALUES (?, ?)", {user.localId, nowSeconds()});
    auto tokens = issueTokens(user);
    tx.commit();
    // Raised only after the commit, so an exception on the way leaves the count equal to the rows
    // in the table.
    ++accountCount_;
    return tokens;
}

IssuedTokens Accounts::signUpWithPassword(const std::string& email, const std::string& password) {
    if (!isPlausibleEmail(email)) throw IdentityError(400, "INVALID_EMAIL");
    requireStrongPassword(password);
    {
        std::lock_guard lock(db_.mutex());
        // Turns away a taken address or a full table before the costly hash is spent on it.
        if (findByEmail(email)) throw IdentityError(400, "EMAIL_EXISTS");
        requireRoomForAnother();
    }
    // The slow hash runs outside the lock so other requests go on meanwhile.
    StoredUser user{newLocalId(), lowerCase(email), randomHex(16), "", passwordIterations_, "", false};
    user.hash = passwordHash(password, user.salt, user.iterations);

    std::lock_guard lock(db_.mutex());
    Transaction tx(db_);
    // Both checks are repeated because the lock was free during the hash, and another sign-up may
    // have taken the address or the last place.
    if (findByEmail(email)) throw IdentityError(400, "EMAIL_EXISTS");
    requireRoomForAnother();
    db_.query(
        "INSERT INTO users (local_id, email, salt, hash, iterations, created_at) VALUES (?, ?, ?, ?, ?, ?)",
        {user.localId, user.email, user.salt, user.hash, std::int64_t{user.iterations}, nowSeconds()});
    auto tokens = issueTokens(user);
    tx.commit();
    ++accountCount_;
    return tokens;
}

IssuedTokens Accounts::signIn(const std::string& email, const std::string& password) {
    if (email.empty() || !isPlausibleEmail(email)) throw IdentityError(400, "INVALID_EMAIL");
    if (password.empty()) throw IdentityError(400, "MISSING_PASSWORD");
    std::optional<StoredUser> user;
    {
        std::lock_guard lock(db_.mutex());
        user = findByEmail(email);
    }
    if (!user || user->hash.empty()) throw IdentityError(400, "EMAIL_NOT_FOUND");
    // Hashes with the iteration count stored for this account, so older passwords still match
    // after passwordIterations_ is changed.
    if (!constantTimeEquals(passwordHash(password, user->salt, user->iterations), user->hash)) {
        throw IdentityError(400, "INVALID_PASSWORD");
    }
    // Tested after the password, so only a caller who knows it learns that the account is
    // disabled.
    if (user->disabled) throw IdentityError(400, "USER_DISABLED");

    std::lock_guard lock(db_.mutex());
    Transaction tx(db_);
    auto tokens = issueTokens(*user);
    tx.commit();
    return tokens;
}

// Fields left unset in changes keep their stored values. The new hash is computed before the lock,
// so other requests do not wait for it.
IssuedTokens Accounts::update(const std::string& idToken, const AccountChanges& changes) {
    if (changes.email && !isPlausibleEmail(*changes.email)) throw IdentityError(400, "INVALID_EMAIL");
    if (changes.password) requireStrongPassword(*changes.password);
    std::string salt;
    std::string hash;
    if (changes.password) {
        salt = randomHex(16);
        hash = passwordHash(*changes.password, salt, passwordIterations_);
    }

    std::lock_guard lock(db_.mutex());
    TokenCheck check = checkIdTokenOn(db_, idToken, nowSeconds());
    if (check.state == TokenState::Expired) throw IdentityError(400, "TOKEN_EXPIRED");
    if (check.state == TokenState::Invalid) throw IdentityError(400, "INVALID_ID_TOKEN");
    auto user = findById(check.localId);
    if (!user) throw IdentityError(400, "USER_NOT_FOUND");
    if (user->disabled) throw IdentityError(400, "USER_DISABLED");
    if (changes.email) {
        auto holder = findByEmail(*changes.email);
        // An account may be given the address it already has, for instance in other letter case.
        if (holder && holder->localId != user->localId) throw IdentityError(400, "EMAIL_EXISTS");
        // An account without a password can take an email only together with one. This is how an
        // anonymous account becomes a password account under the same localId.
        if (!changes.password && user->hash.empty()) throw IdentityError(400, "MISSING_PASSWORD");
    }

    Transaction tx(db_);
    if (changes.email) user->email = lowerCase(*changes.email);
    if (changes.displayName) user->displayName = *changes.displayName;
    if (changes.password) {
        user->salt = salt;
        user->hash = hash;
        user->iterations = passwordIterations_;
        // A new password ends every earlier sign-in: its refresh tokens and
        // the ID tokens still running. The reply carries fresh ones.
        db_.query("DELETE FROM refresh_tokens WHERE local_id = ?", {user->localId});
        db_.query("DELETE FROM id_tokens WHERE local_id = ?", {user->localId});
    }
    // Every column is written back, changed or not. An empty email is stored as NULL, because a
    // second empty string would break the UNIQUE rule.
    db_.query(
        "UPDATE users SET email = ?, salt = ?, hash = ?, iterations = ?, display_name = ? WHERE local_id = ?",
        {user->email.empty() ? SqliteDb::Value(nullptr) : SqliteDb::Value(user->email), user->salt,
         user->hash, std::int64_t{user->iterations}, user->displayName, user->localId});
    // Must come after the deletes above, which would otherwise remove the fresh tokens as well.
    auto tokens = issueTokens(*user);
    tx.commit();
    return tokens;
}

IssuedTokens Accounts::refresh(const std::string& refreshToken) {
    if (refreshToken.empty()) throw IdentityError(400, "MISSING_REFRESH_TOKEN");
    std::lock_guard lock(db_.mutex());
    auto rows =
        db_.query("SELECT local_id FROM refresh_tokens WHERE token_hash = ?", {sha256Hex(refreshToken)});
    if (rows.empty()) throw IdentityError(400, "INVALID_REFRESH_TOKEN");
    auto user = findById(textOf(rows[0][0]));
    if (!user) throw IdentityError(400, "USER_NOT_FOUND");
    if (user->disabled) throw IdentityError(400, "USER_DISABLED");
    Transaction tx(db_);
    auto tokens = issueTokens(*user, refreshToken);
    tx.commit();
    return tokens;
}

TokenCheck Accounts::checkIdToken(const std::string& idToken) {
    if (idToken.empty()) return {};
    auto reader = readers_.acquire(SqliteReaders::Size::Small);
    return checkIdTokenOn(reader.db(), idToken, nowSeconds());
}

// A write changing tokens or accounts is committed before it is answered,
// so a check made after that reads it, on whichever connection.
TokenCheck Accounts::checkIdTokenOn(SqliteDb& db, const std::string& idToken, std::int64_t now) {
    if (idToken.empty()) return {};
    auto rows = db.query(
        "SELECT t.local_id, t.expires_at, u.disabled FROM id_tokens t JOIN users u ON u.local_id = "
        "t.local_id "
        "WHERE t.token_hash = ?",
        {sha256Hex(idToken)});
    if (rows.empty() || intOf(rows[0][2]) != 0) return {};
    // The second of expiry already counts as expired: a token issued at 1000 with a lifetime of
    // 3600 is valid at 4599 and expired at 4600.
    if (intOf(rows[0][1]) <= now) return {TokenState::Expired, textOf(rows[0][0])};
    return {TokenState::Valid, textOf(rows[0][0])};
}

std::int64_t Accounts::nowSeconds() const {
    // Loaded once, so the value compared is the value returned even if fixClock runs in between.
    const std::int64_t fixed = fixedNow_.load();
    return fixed != kFollowSystemClock ? fixed : systemSeconds();
}

void Accounts::fixClock(std::int64_t secondsSinceEpoch) { fixedNow_.store(secondsSinceEpoch); }

void Accounts::expireAllIdTokens() {
    std::lock_guard lock(db_.mutex());
    // One second back is enough to count as expired, yet far too recent for the sweep in
    // issueTokens, so checks answer Expired rather than Invalid.
    db_.query("UPDATE id_tokens SET expires_at = ?", {nowSeconds() - 1});
}

// The argument is matched as an id exactly as given and as an email in lower case. Tokens stay in
// their tables, but checkIdTokenOn reads the flag with each check, so they are refused from then
// on.
bool Accounts::disable(const std::string& emailOrLocalId) {
    std::lock_guard lock(db_.mutex());
    db_.query("UPDATE users SET disabled = 1 WHERE local_id = ? OR email = ?",
              {emailOrLocalId, lowerCase(emailOrLocalId)});
    return db_.changes() > 0;
}

}  // namespace standin
