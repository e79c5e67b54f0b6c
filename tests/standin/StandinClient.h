#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "support/StandinProcess.h"

namespace standin_test {

struct Reply {
    bool completed = false;
    int status = 0;
    QByteArray body;

    QJsonValue json() const;
    QJsonObject object() const { return json().toObject(); }
    // The identity service's error code, "" when the reply holds none.
    QString identityError() const;
    // The database's error text, "" when the reply holds none.
    QString databaseError() const;
};

struct Account {
    QString localId;
    QString email;
    QString idToken;
    QString refreshToken;
};

// Talks to the stand-in the way the program does: a new kits::RestClient
// connection per request, JSON bodies, credentials in the query only.
class StandinClient {
public:
    explicit StandinClient(const testing_support::StandinProcess& standin) : standin_(standin) {}

    Reply send(const QString& verb, const QString& pathWithQuery, const std::optional<QByteArray>& body = {});

    // POST /v1/<operation>?key=<key> with a JSON body.
    Reply identity(const QString& operation, const QJsonObject& body, const QString& key = {});
    Account signUpAnonymous();
    Account signUp(const QString& email, const QString& password);

    Reply get(const QString& path, const QString& idToken);
    Reply put(const QString& path, const QString& idToken, const QByteArray& body);
    Reply remove(const QString& path, const QString& idToken);

private:
    static Account accountFrom(const Reply& reply);

    const testing_support::StandinProcess& standin_;
};

}  // namespace standin_test
