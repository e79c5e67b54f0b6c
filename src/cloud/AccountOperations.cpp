// Sign-in, token refresh, sign-up and claim at the identity service.
#include <QUrl>
#include <optional>

#include "cloud/CloudHost.h"
#include "cloud/PathSegments.h"
#include "cloud/Quorvane_API.h"
#include "kits/JsonObject.h"
#include "kits/RestClient.h"
#include "kits/ServiceSettings.h"
#include "platform/AppLog.h"

namespace cloud {
namespace {

using platform::AppLog;

// Stands in for a password in call lines: "*" and its length, never the text.
QString maskedPassword(const QString& password) {
    return QStringLiteral("*") + QString::number(password.toUcs4().size());
}

QString identityPath(const QString& operation) {
    return operation + QStringLiteral("?key=") +
           QString::fromLatin1(QUrl::toPercentEncoding(kits::ServiceSettings::current().webApiKey()));
}

QString authQuery(const QString& idToken) {
    return QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(idToken));
}

// Ids and tokens of identity replies go into paths, queries and the
// preferences file. Real ones are short runs of visible ASCII; anything
// else (a number, megabytes of text, control characters, other scripts) is
// no id or token and is read as none.
constexpr qsizetype kLongestToken = 8192;
constexpr qsizetype kLongestId = 128;

QString plainValue(const kits::JsonObject& json, const QString& name, qsizetype longest) {
    if (!json.HasString(name)) return {};
    const QString value = json.StringOf(name);
    if (value.size() > longest) return {};
    for (const QChar c : value) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f) return {};
    }
    return value;
}

QString plainToken(const kits::JsonObject& json, const QString& name) {
    return plainValue(json, name, kLongestToken);
}

QString plainId(const kits::JsonObject& json, const QString& name) {
    return plainValue(json, name, kLongestId);
}

// The account members of an identity reply.
struct IdentityReply {
    QString idToken;
    QString refreshToken;
    QString localId;
    QString email;

    explicit IdentityReply(const kits::JsonObject& json)
        : idToken(plainToken(json, QStringLiteral("idToken"))),
          refreshToken(plainToken(json, QStringLiteral("refreshToken"))),
          localId(plainId(json, QStringLiteral("localId"))),
          email(json.StringOf(QStringLiteral("email"))) {}

    // The account's member record, reached with its own (not yet stored) token.
    QString memberPath() const {
        return QStringLiteral("/members/") + localId + QStringLiteral(".json?") + authQuery(idToken);
    }
    bool matchesEmail(const QString& given) const { return email.compare(given, Qt::CaseInsensitive) == 0; }
    // Empty tokens must never be stored, and the id goes into database paths.
    bool complete() const {
        return !idToken.isEmpty() && !refreshToken.isEmpty() && isValidUserIdSegment(localId);
    }
};

// The account of an identity reply for `email`, logged as "<acceptedLine><id>"
// and "Success.", or nothing (with `invalidLine` logged) when the reply is unusable.
std::optional<IdentityReply> acceptedAccount(const QString& reply, const QString& email,
                                             const QString& invalidLine, const QString& acceptedLine) {
    kits::JsonObject json;
    json.Load(reply);
    IdentityReply account(json);
    if (!account.matchesEmail(email) || !account.complete()) {
        AppLog::app(invalidLine, true);
        return std::nullopt;
    }
    AppLog::app(acceptedLine + account.localId);
    AppLog::app(QStringLiteral("Success."));
    return account;
}

std::optional<IdentityReply> acceptedRegistration(const QString& reply, const QString& email) {
    return acceptedAccount(reply, email, QStringLiteral("Invalid register response!"),
                           QStringLiteral("Registered as user "));
}

QString registerCallLine(const QString& userName, const QString& email, const QString& password) {
    return QStringLiteral("Register(") + userName + QStringLiteral(",") + email + QStringLiteral(",") +
           maskedPassword(password) + QStringLiteral(")");
}

}  // namespace

bool Quorvane_API::Login(const QString& email, const QString& password) {
    const QString purpose = QStringLiteral("logging in");
    prologue(QStringLiteral("Login(") + email + QStringLiteral(",") + maskedPassword(password) +
             QStringLiteral(")"));

    Client auth = GetAuthRest(purpose);
    if (!auth) return false;

    kits::JsonObject body;
    body.AppendString(QStringLiteral("email"), email);
    body.AppendString(QStringLiteral("password"), password);
    body.AppendBool(QStringLiteral("returnSecureToken"), true);
    QString reply = send(*auth, QStringLiteral("POST"),
                         identityPath(QStringLiteral("/v1/accounts:signInWithPassword")), body.Emit());
    if (!succeeded(*auth)) {
        DisplayError(purpose, *auth, reply, false);
        showLastError();
        return false;
    }

    const std::optional<IdentityReply> account = acceptedAccount(
        reply, email, QStringLiteral("Invalid login response!"), QStringLiteral("Logged in as user "));
    if (!account) return false;
    AppLog::app(QStringLiteral("Try to get current user's memeber details..."));

    Client db = connectDirect();
    if (!db) return false;
    // The new token is not stored yet, so it goes into the path directly.
    reply = sendNoBody(*db, QStringLiteral("GET"), account->memberPath());
    if (!succeeded(*db)) {
        DisplayError(purpose, *db, reply, false);
        showLastError();
        return false;
    }
    kits::JsonObject member;
    member.Load(reply);
    const QString userName = member.StringOf(QStringLiteral("user"));

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);
    return true;
}

bool Quorvane_API::LoginWithRefreshToken() {
    const QString purpose = QStringLiteral("logging in with refresh token");
    prologue(QStringLiteral("LoginWithRefreshToken()"));
    if (host_.GetUserRefreshToken().isEmpty()) {
        AppLog::app(QStringLiteral("No refresh token found"));
        return false;
    }

    Client auth = GetAuthRest(purpose, kits::ServiceSettings::current().tokenRefresh());
    if (!auth) return false;

    kits::JsonObject body;
    body.AppendString(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    body.AppendString(QStringLiteral("refresh_token"), host_.GetUserRefreshToken());
    const QString reply =
        send(*auth, QStringLiteral("POST"), identityPath(QStringLiteral("/v1/token")), body.Emit());
    if (!succeeded(*auth)) {
        DisplayError(purpose, *auth, reply, false);
        showLastError();
        return false;
    }

    kits::JsonObject json;
    json.Load(reply);
    const QString idToken = plainToken(json, QStringLiteral("id_token"));
    const QString refreshToken = plainToken(json, QStringLiteral("refresh_token"));
    const QString userId = plainId(json, QStringLiteral("user_id"));
    if (idToken.isEmpty() || refreshToken.isEmpty() || userId.isEmpty()) {
        AppLog::app(QStringLiteral("Invalid login response!"), true);
        return false;
    }
    AppLog::app(QStringLiteral("Logged in with refresh token as user ") + userId);
    AppLog::app(QStringLiteral("Success."));
    host_.SetUserIdToken(idToken);
    host_.SetUserRefreshToken(refreshToken);
    return true;
}

bool Quorvane_API::RegisterNewUser(const QString& userName, const QString& email, const QString& password) {
    const QString purpose = QStringLiteral("registering");
    prologue(registerCallLine(userName, email, password));

    Client auth = GetAuthRest(purpose);
    if (!auth) return false;

    kits::JsonObject body;
    if (!email.isEmpty() && !password.isEmpty()) {
        body.AppendString(QStringLiteral("email"), email);
        body.AppendString(QStringLiteral("password"), password);
    }
    body.AppendBool(QStringLiteral("returnSecureToken"), true);
    AppLog::app(QStringLiteral("Register account..."));
    QString reply =
        send(*auth, QStringLiteral("POST"), identityPath(QStringLiteral("/v1/accounts:signUp")), body.Emit());
    if (!succeeded(*auth)) {
        DisplayError(purpose, *auth, reply, false);
        return false;
    }

    const std::optional<IdentityReply> account = acceptedRegistration(reply, email);
    if (!account) return false;

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);

    AppLog::app(QStringLiteral("Save member record..."));
    Client db = GetFirebaseRest(purpose);
    if (!db) return false;
    kits::JsonObject record;
    record.AppendString(QStringLiteral("user"), userName);
    record.AppendString(QStringLiteral("localId"), account->localId);
    reply = send(*db, QStringLiteral("PUT"), account->memberPath(), record.Emit());
    if (!succeeded(*db)) {
        DisplayError(purpose, *db, reply, false);
        return false;
    }
    AppLog::app(QStringLiteral("Added member record with local ID ") + account->localId);
    AppLog::app(QStringLiteral("Success."));
    return true;
}

bool Quorvane_API::RegisterClaimUser(const QString& userId, const QString& idToken, const QString& userName,
                                     const QString& email, const QString& password) {
    const QString purpose = QStringLiteral("registering");
    prologue(registerCallLine(userName, email, password));

    Client auth = GetAuthRest(purpose);
    if (!auth) return false;

    kits::JsonObject body;
    body.AppendString(QStringLiteral("email"), email);
    body.AppendString(QStringLiteral("password"), password);
    body.AppendString(QStringLiteral("userName"), userName);
    body.AppendString(QStringLiteral("idToken"), idToken);
    body.AppendBool(QStringLiteral("returnSecureToken"), true);
    AppLog::app(QStringLiteral("Claim account ") + userId + QStringLiteral("..."));
    const QString reply =
        send(*auth, QStringLiteral("POST"), identityPath(QStringLiteral("/v1/accounts:update")), body.Emit());
    if (!succeeded(*auth)) {
        DisplayError(purpose, *auth, reply, false);
        return false;
    }

    const std::optional<IdentityReply> account = acceptedRegistration(reply, email);
    if (!account) return false;

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);
    saveMemberName(account->localId, account->idToken, userName);
    return true;
}

// Sign-in reads the name from the member record, so the claim writes it
// there too; otherwise the next sign-in would find the guest's empty name.
// Only the "user" member is written: the record also holds the sessions.
void Quorvane_API::saveMemberName(const QString& localId, const QString& idToken, const QString& userName) {
    const QString purpose = QStringLiteral("registering");
    AppLog::app(QStringLiteral("Save member name..."));
    Client db = GetFirebaseRest(purpose);
    if (!db) return;
    const QString path =
        QStringLiteral("/members/") + localId + QStringLiteral("/user.json?") + authQuery(idToken);
    const QString name = QString::fromStdString(nlohmann::json(userName.toStdString()).dump());
    const QString reply = send(*db, QStringLiteral("PUT"), path, name);
    if (!succeeded(*db)) {
        // The account is claimed all the same; only a later sign-in lacks the name.
        DisplayError(purpose, *db, reply, false);
        return;
    }
    AppLog::app(QStringLiteral("Success."));
}

}  // namespace cloud
