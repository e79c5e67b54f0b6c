#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace analytics {

// What the analytics sender reads of the program that owns it. The engine
// implements it; tests use a small fake. The sender thread calls into the
// host until the sender is destroyed, so an owner that is also the host
// destroys the sender first thing in its own destructor.
class AnalyticsHost {
public:
    virtual ~AnalyticsHost() = default;

    // Read on the sender thread before every post, without a lock: the
    // implementation must back both with atomics.
    virtual bool SystemOffline() const = 0;
    virtual bool GetAppAnalyticsEnabled() const = 0;

    // Read on the producer's (main) thread when a hit is built.
    // The application's version text; only its first word is sent.
    virtual QString AppVersion() const { return QCoreApplication::applicationVersion(); }
    // The running program's executable file name, e.g. "Quorvane".
    virtual QString ExecutableFileName() const {
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    }
};

}  // namespace analytics
