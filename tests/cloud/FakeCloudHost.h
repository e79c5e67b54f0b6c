/*
 * Keeps the account, token, offline and session state in plain public fields, so a test can set
 * them before a call and read them after it. Account setters, offline writes and timer calls also
 * go to separate records, which show writes that the final value would hide; the order between
 * these kinds is not kept.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "cloud/CloudHost.h"

namespace cloud_test {

// Records what the engine would store and what the client asks of the
// windows, in the order it happened.
class FakeCloudHost final : public cloud::CloudHost {
public:
    struct TimerSession {
        std::shared_ptr<cloud::RizovSession> session;
        bool botsEnabled;
    };

    QString userId;
    QString userName;
    QString idToken;
    QString refreshToken;
    bool offline = false;
    // Starts as an empty list, not null, so a test can clear it before the client has stored one.
    cloud::SessionListPtr sessions = std::make_shared<cloud::SessionArray>();

    QStringList setterCalls;  // "SetUserID=abc", in call order
    // Repeated values are kept too, so an empty vector proves that nothing was written, which the
    // flag alone cannot.
    std::vector<bool> offlineWrites;
    int timerWindowShown = 0;
    std::vector<TimerSession> timerSessions;

    QString GetUserID() const override { return userId; }
    QString GetUserName() const override { return userName; }
    QString GetUserIdToken() const override { return idToken; }
    QString GetUserRefreshToken() const override { return refreshToken; }
    void SetUsername(const QString& value) override { record("SetUsername", userName, value); }
    void SetUserID(const QString& value) override { record("SetUserID", userId, value); }
    void SetUserIdToken(const QString& value) override { record("SetUserIdToken", idToken, value); }
    void SetUserRefreshToken(const QString& value) override {
        record("SetUserRefreshToken", refreshToken, value);
    }

    bool SystemOffline() const override { return offline; }
    void SetSystemOffline(bool value) override {
        offline = value;
        offlineWrites.push_back(value);
    }

    cloud::SessionListPtr SessionList() const override { return sessions; }
    void SetSessionList(cloud::SessionListPtr list) override { sessions = std::move(list); }

    void ShowTimerWindow() override { ++timerWindowShown; }
    void SetTimerSession(std::shared_ptr<cloud::RizovSession> session, bool botsEnabled) override {
        timerSessions.push_back({std::move(session), botsEnabled});
    }

private:
    // field refers to the member itself, so its getter returns the new value at once.
    // SetUserID("u2") sets userId to u2 and appends "SetUserID=u2"; a second identical call
    // appends a second entry.
    void record(const char* name, QString& field, const QString& value) {
        field = value;
        setterCalls << QString::fromLatin1(name) + QLatin1Char('=') + value;
    }
};

}  // namespace cloud_test
