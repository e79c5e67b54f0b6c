#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace cloud_test {

// The stand-in service for one test, with the program's service settings
// pointed at it until destroyed.
class Standin {
public:
    Standin();
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    bool running() const { return port_ > 0; }
    // Why the stand-in did not start.
    QString failure() const { return failure_; }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }
    int port() const { return port_; }
    QString caFile() const { return data_.path() + QStringLiteral("/ca.pem"); }

    // Sets an environment variable for the rest of the test.
    void setEnv(const char* name, const QString& value);

private:
    QTemporaryDir data_;
    QProcess process_;
    int port_ = 0;
    QString failure_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

// A loopback port with nothing listening on it.
int closedPort();

}  // namespace cloud_test
