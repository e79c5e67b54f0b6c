#pragma once

#include <QString>
#include <memory>

#include "cloud/RizovSession.h"

namespace cloud {

// What the cloud client needs of the engine. The engine implements it and
// hands itself to Quorvane_API; the client never reaches a window itself.
class CloudHost {
public:
    virtual ~CloudHost() = default;

    // Account state; each setter stores its preference and saves the file.
    virtual QString GetUserID() const = 0;
    virtual QString GetUserName() const = 0;
    virtual QString GetUserIdToken() const = 0;
    virtual QString GetUserRefreshToken() const = 0;
    virtual void SetUsername(const QString& value) = 0;
    virtual void SetUserID(const QString& value) = 0;
    virtual void SetUserIdToken(const QString& value) = 0;
    virtual void SetUserRefreshToken(const QString& value) = 0;

    // Set when a shared connection fails, cleared when one succeeds.
    virtual bool SystemOffline() const = 0;
    virtual void SetSystemOffline(bool offline) = 0;

    // The member's upcoming sessions as the last reload found them.
    virtual SessionListPtr SessionList() const = 0;
    virtual void SetSessionList(SessionListPtr sessions) = 0;

    // Opens the session timer window (or brings the open one to the front).
    virtual void ShowTimerWindow() = 0;
    // Hands the open timer window a session (vlTimer.SetSession).
    virtual void SetTimerSession(std::shared_ptr<RizovSession> session, bool botsEnabled) = 0;
};

}  // namespace cloud
