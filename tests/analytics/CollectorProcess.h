#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>

// The stand-in service, run as the analytics collector for these tests.
//
// Started with a plain fork and exec rather than QProcess: QProcess spawns
// with vfork semantics, and the child's brief run on the parent's memory
// leaves ThreadSanitizer blind to the launching thread's locks, so every
// later hand-over between the main thread and the sender thread would be
// reported as a race. The child also dies with the test, so an aborted
// test leaves no server behind.
class CollectorProcess {
public:
    CollectorProcess();
    ~CollectorProcess();
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    bool isRunning() const { return port_ > 0; }
    QString errorText() const { return error_; }
    // "https://127.0.0.1:PORT"
    QString baseUrl() const;
    QString caFile() const;

    // Test control of the stand-in.
    bool failNext(int count, int status, const QByteArray& body);
    bool stallNext(int count, int milliseconds);
    QJsonArray hits();

private:
    bool start();
    void stop();
    bool control(const QString& verb, const QString& path, const QByteArray& body,
                 QByteArray* reply = nullptr);

    QTemporaryDir dataFolder_;
    pid_t pid_ = -1;
    int port_ = 0;
    QString error_;
};
