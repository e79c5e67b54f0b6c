#include "BenchStandin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace bench {

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        ssize_t n =
            ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

Reply request(int port, const QByteArray& verb, const QByteArray& target, const QByteArray& body,
              const QByteArray& extraHeaders, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    Reply reply;
    int fd = connectTo(port);
    if (fd < 0) return reply;
    QByteArray text = verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                      extraHeaders +
                      "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body;
    QByteArray received;
    if (sendAll(fd, text)) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
                reply.timedOut = true;
                break;
            }
            char buffer[65536];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<int>(n));
        }
    }
    ::close(fd);
    if (received.startsWith("HTTP/1.1 ")) {
        reply.status = received.mid(9, 3).toInt();
        qsizetype split = received.indexOf("\r\n\r\n");
        if (split >= 0) reply.body = received.mid(split + 4);
    }
    reply.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return reply;
}

Standin::Standin(const QString& binary, const QStringList& extraArguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(binary, QStringList{"--port", "0", "--data", data_.path(), "--plain-http", "--api-key",
                                       "bench", "--hash-iterations", "1000"} +
                               extraArguments);
    if (process_.waitForReadyRead(20000)) {
        QByteArray line = process_.readLine().trimmed();
        port_ = line.mid(line.lastIndexOf(':') + 1).toInt();
    }
}

Standin::~Standin() {
    // A baseline may still be busy with the load; it is not waited for.
    process_.kill();
    process_.waitForFinished(5000);
}

Standin::Member Standin::signUp() {
    Reply reply = request(port_, "POST", "/v1/accounts:signUp?key=bench", "{}");
    QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    return {o.value("localId").toString().toUtf8(), o.value("idToken").toString().toUtf8()};
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
