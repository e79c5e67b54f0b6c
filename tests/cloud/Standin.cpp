/*
 * Starts a local service process for a test and points the program's service settings at it. The
 * constructor picks a free port, launches the binary and waits for its ready line, trying up to
 * three times; only then does it change the environment through setEnv, which remembers earlier
 * values. The destructor puts those values back and ends the process.
 */
#include "Standin.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cloud_test {

// Binding to port 0 lets the system choose a free port, which getsockname reads back. The socket
// is closed before returning, so the port is not reserved.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

Standin::Standin() {
    QString binary = qEnvironmentVariable("QUORVANE_STANDIN");
    if (binary.isEmpty()) binary = QStringLiteral(QUORVANE_STANDIN_BUILT);
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        const int port = closedPort();
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(binary, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
                                data_.path(), QStringLiteral("--test-control")});
        QElapsedTimer waited;
        waited.start();
        QByteArray output;
        // Each attempt waits up to 20 seconds but ends early if the process exits. Output is
        // accumulated, so a ready line split over two reads is still found.
        while (waited.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(200);
            output += process_.readAllStandardOutput();
            if (output.contains("listening on")) {
                port_ = port;
                break;
            }
        }
        if (port_ == 0) {
            failure_ = QStringLiteral("%1: %2 %3").arg(binary, process_.errorString(),
                                                     QString::fromLocal8Bit(output + process_.readAllStandardError()));
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    // After three failures the environment stays untouched, and running() is false.
    if (port_ == 0) return;
    setEnv("QUORVANE_IDENTITY_URL", url());
    setEnv("QUORVANE_TOKEN_URL", url());
    setEnv("QUORVANE_DATABASE_URL", url());
    setEnv("QUORVANE_CA_FILE", caFile());
    setEnv("QUORVANE_API_KEY", QString());
}

Standin::~Standin() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

void Standin::setEnv(const char* name, const QString& value) {
    const QByteArray key(name);
    // Only the first change of a variable saves its value, so repeated calls still restore the one
    // from before the test.
    if (!saved_.count(key)) {
        saved_[key] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value.toUtf8());
    }
}

}  // namespace cloud_test
