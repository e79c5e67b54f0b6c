// A stand-in process for the benchmarks, and plain HTTP requests to it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Reply {
    int status = 0;         // 0: no reply (refused, closed or timed out)
    bool timedOut = false;  // no reply within the time allowed
    QByteArray body;
    double ms = 0;
};

int connectTo(int port);
bool sendAll(int fd, const QByteArray& bytes);

// One request on its own connection, answered within timeoutMs or not at all.
Reply request(int port, const QByteArray& verb, const QByteArray& target, const QByteArray& body = {},
              const QByteArray& extraHeaders = {}, int timeoutMs = 10000);

double median(std::vector<double> values);

class Standin {
public:
    explicit Standin(const QString& binary, const QStringList& extraArguments = {});
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port() const { return port_; }
    qint64 processId() const { return process_.processId(); }
    QString dataFolder() const { return data_.path(); }

    struct Member {
        QByteArray id;
        QByteArray token;
        QByteArray at(const QByteArray& path) const { return path + ".json?auth=" + token; }
    };
    Member signUp();

private:
    QTemporaryDir data_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace bench
