#include "StandinClient.h"

#include <QJsonDocument>

#include "EventWait.h"
#include "kits/RestClient.h"

namespace standin_test {

QJsonValue Reply::json() const {
    // Wrapped so that bare values ("null", a string) parse as well.
    QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]");
    // Text that does not parse, or an empty body, gives Undefined, which differs from the Null
    // that a body of "null" gives.
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().first() : QJsonValue(QJsonValue::Undefined);
}

QString Reply::identityError() const {
    // Each step falls back to an empty value when the shape differs, so a database reply, whose
    // "error" is plain text, gives "" here.
    return object().value("error").toObject().value("message").toString();
}

QString Reply::databaseError() const { return object().value("error").toString(); }

Reply StandinClient::send(const QString& verb, const QString& pathWithQuery,
                          const std::optional<QByteArray>& body) {
    kits::RestClient client;
    client.SetCaFile(standin_.caFile());
    client.SetConnectTimeoutMs(testing_support::kEventWaitMs);
    client.SetIdleTimeoutMs(testing_support::kEventWaitMs);
    Reply reply;
    // Without a connection the caller gets the defaults: completed false, status 0 and an empty
    // body.
    if (!client.Connect(standin_.host(), standin_.port(), standin_.tls(), true)) return reply;
    // A body that is present but empty still takes the first branch; only an absent one sends a
    // request without a body. The bytes pass through QString, so they must be valid UTF-8 to
    // arrive unchanged.
    QString text = body ? client.FullRequestString(verb, pathWithQuery, QString::fromUtf8(*body))
                        : client.FullRequestNoBody(verb, pathWithQuery);
    reply.completed = client.LastMethodSuccess();
    reply.status = client.ResponseStatusCode();
    reply.body = text.toUtf8();
    return reply;
}

Reply StandinClient::identity(const QString& operation, const QJsonObject& body, const QString& key) {
    const QString path =
        QStringLiteral("/v1/%1?key=%2").arg(operation, key.isNull() ? standin_.apiKey() : key);
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// A refused request gives an Account of empty strings, so callers test idToken for emptiness.
Account StandinClient::accountFrom(const Reply& reply) {
    QJsonObject o = reply.object();
    return {o.value("localId").toString(), o.value("email").toString(), o.value("idToken").toString(),
            o.value("refreshToken").toString()};
}

Account StandinClient::signUpAnonymous() {
    return accountFrom(identity("accounts:signUp", {{"returnSecureToken", true}}));
}

Account StandinClient::signUp(const QString& email, const QString& password) {
    return accountFrom(
        identity("accounts:signUp", {{"email", email}, {"password", password}, {"returnSecureToken", true}}));
}

Reply StandinClient::get(const QString& path, const QString& idToken) {
    // The path starts with a slash and has no suffix: "/sessions" becomes
    // "/sessions.json?auth=<token>". Neither part is escaped here, so callers pass text that
    // already fits in a URL.
    return send("GET", path + ".json?auth=" + idToken);
}

Reply StandinClient::put(const QString& path, const QString& idToken, const QByteArray& body) {
    return send("PUT", path + ".json?auth=" + idToken, body);
}

Reply StandinClient::remove(const QString& path, const QString& idToken) {
    return send("DELETE", path + ".json?auth=" + idToken);
}

}  // namespace standin_test
