#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "analytics/AnalyticsHit.h"
#include "analytics/AnalyticsSettings.h"
#include "analytics/SystemIdentity.h"

namespace analytics {

class AnalyticsHost;

// The usage-analytics sender and the program's one worker thread. Producers
// on the main thread queue hits; every 500 ms the thread takes the whole
// queue and posts each hit to the collection service without waiting for
// the reply. Replies are logged on the main thread.
//
// Destroying the object stops the thread at once and joins it; hits still
// queued and posts still in flight are dropped.
class LogToAnalytics : public QObject {
    Q_OBJECT

public:
    // Reads its settings and the machine's identity from the system.
    explicit LogToAnalytics(AnalyticsHost& host, QObject* parent = nullptr);
    LogToAnalytics(AnalyticsHost& host, AnalyticsSettings settings, SystemIdentity identity,
                   QObject* parent = nullptr);
    ~LogToAnalytics() override;

    LogToAnalytics(const LogToAnalytics&) = delete;
    LogToAnalytics& operator=(const LogToAnalytics&) = delete;

    // Sent with every hit and the first input of the client id. Set it before Run().
    QString AppName;

    // Starts the sender thread. A second call does nothing.
    void Run();
    // Asks the thread to stop after its current pass: hits already swapped
    // out by that pass are still posted, later ones never are.
    void Quit();

    // Producers: main thread only. They never wait for the network.
    void AddEvent(const QString& action, const QString& category, const QString& value, const QString& label);
    void AddPageView(const QString& page);
    void AddTiming(const QString& category, const QString& variable, qint64 seconds, const QString& label);

    // "LogToAnalytics.kErrorSend"; nothing shows it.
    static QString kErrorSend();

    // The anonymous client id, shared by every instance for the whole run;
    // empty until the first hit is queued.
    static QString UserID();
    // True once the thread body has ended (after Quit()).
    bool IsFinished() const;

private slots:
    void deliverLogLines();

private:
    class Worker;

    void setUserID();
    AnalyticsHit CreateRequestDict() const;
    void AddToQueue(AnalyticsHit hit);

    AnalyticsHost& host_;
    AnalyticsSettings settings_;
    SystemIdentity identity_;
    std::unique_ptr<Worker> worker_;
};

}  // namespace analytics
