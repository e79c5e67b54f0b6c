// Sign-in, token refresh, sign-up and claim at the identity service.
#include <QUrl>
#include <optional>

#include "cloud/CloudHost.h"
#include "cloud/DatabasePaths.h"
#include "cloud/Exchange.h"
#include "cloud/PathSegments.h"
#include "cloud/Quorvane_API.h"
#include "kits/JsonObject.h"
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
    QString memberPath() const { return cloud::memberPath(localId, authQuery(idToken)); }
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
    logSuccess(acceptedLine + account.localId);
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
    const Call call{QStringLiteral("logging in"), Link::Identity};
    prologue(QStringLiteral("Login(") + email + QStringLiteral(",") + maskedPassword(password) +
             QStringLiteral(")"));

    const CallOutcome signIn = request(call, [&](Exchange& exchange) {
        kits::JsonObject body;
        body.AppendString(QStringLiteral("email"), email);
        body.AppendString(QStringLiteral("password"), password);
        body.AppendBool(QStringLiteral("returnSecureToken"), true);
        return exchange.send(QStringLiteral("POST"),
                             identityPath(QStringLiteral("/v1/accounts:signInWithPassword")), body.Emit());
    });
    if (!signIn.ok()) return false;

    const std::optional<IdentityReply> account = acceptedAccount(
        signIn.value, email, QStringLiteral("Invalid login response!"), QStringLiteral("Logged in as user "));
    if (!account) {
        failed(CallStatus::InvalidReply);
        return false;
    }
    AppLog::app(QStringLiteral("Try to get current user's memeber details..."));

    // The new token is not stored yet, so it goes into the path directly.
    const CallOutcome member = request({call.purpose, Link::Direct}, [&](Exchange& exchange) {
        return exchange.sendNoBody(QStringLiteral("GET"), account->memberPath());
    });
    if (!member.ok()) return false;
    kits::JsonObject record;
    record.Load(member.value);
    const QString userName = record.StringOf(QStringLiteral("user"));

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);
    return true;
}

bool Quorvane_API::LoginWithRefreshToken() {
    const Call call{QStringLiteral("logging in with refresh token"), Link::TokenService};
    prologue(QStringLiteral("LoginWithRefreshToken()"));
    if (host_.GetUserRefreshToken().isEmpty()) {
        AppLog::app(QStringLiteral("No refresh token found"));
        return false;
    }

    const CallOutcome reply = request(call, [this](Exchange& exchange) {
        kits::JsonObject body;
        body.AppendString(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        body.AppendString(QStringLiteral("refresh_token"), host_.GetUserRefreshToken());
        return exchange.send(QStringLiteral("POST"), identityPath(QStringLiteral("/v1/token")), body.Emit());
    });
    if (!reply.ok()) return false;

    kits::JsonObject json;
    json.Load(reply.value);
    const QString idToken = plainToken(json, QStringLiteral("id_token"));
    const QString refreshToken = plainToken(json, QStringLiteral("refresh_token"));
    const QString userId = plainId(json, QStringLiteral("user_id"));
    if (idToken.isEmpty() || refreshToken.isEmpty() || userId.isEmpty()) {
        AppLog::app(QStringLiteral("Invalid login response!"), true);
        failed(CallStatus::InvalidReply);
        return false;
    }
    logSuccess(QStringLiteral("Logged in with refresh token as user ") + userId);
    host_.SetUserIdToken(idToken);
    host_.SetUserRefreshToken(refreshToken);
    return true;
}

bool Quorvane_API::RegisterNewUser(const QString& userName, const QString& email, const QString& password) {
    // The callers show the failure text.
    const Call call{QStringLiteral("registering"), Link::Identity, false, Report::TextOnly};
    prologue(registerCallLine(userName, email, password));

    const CallOutcome signUp = request(call, [&](Exchange& exchange) {
        kits::JsonObject body;
        if (!email.isEmpty() && !password.isEmpty()) {
            body.AppendString(QStringLiteral("email"), email);
            body.AppendString(QStringLiteral("password"), password);
        }
        body.AppendBool(QStringLiteral("returnSecureToken"), true);
        AppLog::app(QStringLiteral("Register account..."));
        return exchange.send(QStringLiteral("POST"), identityPath(QStringLiteral("/v1/accounts:signUp")),
                             body.Emit());
    });
    if (!signUp.ok()) return false;

    const std::optional<IdentityReply> account = acceptedRegistration(signUp.value, email);
    if (!account) {
        failed(CallStatus::InvalidReply);
        return false;
    }

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);

    AppLog::app(QStringLiteral("Save member record..."));
    const CallOutcome written =
        request({call.purpose, Link::Database, false, Report::TextOnly}, [&](Exchange& exchange) {
            kits::JsonObject record;
            record.AppendString(QStringLiteral("user"), userName);
            record.AppendString(QStringLiteral("localId"), account->localId);
            return exchange.send(QStringLiteral("PUT"), account->memberPath(), record.Emit());
        });
    if (!written.ok()) return false;
    logSuccess(QStringLiteral("Added member record with local ID ") + account->localId);
    return true;
}

bool Quorvane_API::RegisterClaimUser(const QString& userId, const QString& idToken, const QString& userName,
                                     const QString& email, const QString& password) {
    // The callers show the failure text.
    const Call call{QStringLiteral("registering"), Link::Identity, false, Report::TextOnly};
    prologue(registerCallLine(userName, email, password));

    const CallOutcome claim = request(call, [&](Exchange& exchange) {
        kits::JsonObject body;
        body.AppendString(QStringLiteral("email"), email);
        body.AppendString(QStringLiteral("password"), password);
        body.AppendString(QStringLiteral("userName"), userName);
        body.AppendString(QStringLiteral("idToken"), idToken);
        body.AppendBool(QStringLiteral("returnSecureToken"), true);
        AppLog::app(QStringLiteral("Claim account ") + userId + QStringLiteral("..."));
        return exchange.send(QStringLiteral("POST"), identityPath(QStringLiteral("/v1/accounts:update")),
                             body.Emit());
    });
    if (!claim.ok()) return false;

    const std::optional<IdentityReply> account = acceptedRegistration(claim.value, email);
    if (!account) {
        failed(CallStatus::InvalidReply);
        return false;
    }

    AppLog::app(QStringLiteral("Save local member data..."));
    storeAccount(userName, account->localId, account->idToken, account->refreshToken);
    saveMemberName(account->localId, account->idToken, userName);
    return true;
}

// Sign-in reads the name from the member record, so the claim writes it
// there too; otherwise the next sign-in would find the guest's empty name.
// Only the "user" member is written: the record also holds the sessions.
void Quorvane_API::saveMemberName(const QString& localId, const QString& idToken, const QString& userName) {
    AppLog::app(QStringLiteral("Save member name..."));
    // The account is claimed all the same when this fails; only a later sign-in lacks the name.
    const CallOutcome saved = request(
        {QStringLiteral("registering"), Link::Database, false, Report::TextOnly}, [&](Exchange& exchange) {
            const QString name = QString::fromStdString(nlohmann::json(userName.toStdString()).dump());
            return exchange.send(QStringLiteral("PUT"),
                                 memberPath(localId, authQuery(idToken), QStringLiteral("user")), name);
        });
    if (saved.ok()) AppLog::app(QStringLiteral("Success."));
}

}  // namespace cloud
