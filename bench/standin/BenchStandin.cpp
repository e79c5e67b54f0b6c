#include "BenchStandin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include "platform/BackgroundWork.h"

namespace bench {

namespace {

std::optional<cpu_set_t> pinnedCores;
bool tlsServed = false;

// Sends the request and reads the reply until the server closes or the
// deadline passes, over TLS when the stand-ins serve it.
QByteArray exchange(int fd, const QByteArray& text, Clock::time_point deadline, bool& timedOut) {
    QByteArray received;
    if (tlsServed) {
        TlsStream tls(fd, deadline);
        if (tls.sendAll(text)) tls.receiveAll(received, timedOut);
        return received;
    }
    if (!sendAll(fd, text)) return received;
    for (;;) {
        // Worked out anew each round, so a server that trickles bytes cannot stretch the total
        // time. Less than a whole millisecond left counts as passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            timedOut = true;
            return received;
        }
        char buffer[65536];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is the server's close, the normal end of a reply here; an error ends it too, and what
        // came before is kept.
        if (n <= 0) return received;
        received.append(buffer, static_cast<int>(n));
    }
}

}  // namespace

// Gives -1 both when no socket can be made and when the connection fails; otherwise the caller
// owns the descriptor and closes it.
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
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the other side into an error return instead of a SIGPIPE that would end the
        // bench.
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
    // "Connection: close" matters: exchange reads until the server closes and does not look at the
    // reply's length. Each line in extraHeaders must bring its own \r\n.
    QByteArray text = verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                      extraHeaders +
                      "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body;
    const QByteArray received =
        exchange(fd, text, Clock::now() + std::chrono::milliseconds(timeoutMs), reply.timedOut);
    ::close(fd);
    // "HTTP/1.1 " is 9 characters, so "HTTP/1.1 200 OK" gives 200. Without such a start the status
    // stays 0, which Tally counts as closed or timed out.
    if (received.startsWith("HTTP/1.1 ")) {
        reply.status = received.mid(9, 3).toInt();
        qsizetype split = received.indexOf("\r\n\r\n");
        if (split >= 0) reply.body = received.mid(split + 4);
    }
    reply.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return reply;
}

// "2-4,7" sets cores 2, 3, 4 and 7. The set is built aside and stored only at the end, so a list
// that is malformed or empty returns false and leaves the earlier pinning in place.
bool Standin::pinTo(const QString& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& range : cores.split(',', Qt::SkipEmptyParts)) {
        const QStringList ends = range.split('-');
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends[0].toInt(&firstOk);
        const int last = ends.size() == 2 ? ends[1].toInt(&lastOk) : first;
        // "-3" splits into an empty first part and fails as a number. The upper limit is checked
        // before CPU_SET, which must not be given a core beyond the set's size.
        if (!firstOk || (ends.size() == 2 && !lastOk) || ends.size() > 2 || first < 0 || last < first ||
            last >= CPU_SETSIZE)
            return false;
        for (int core = first; core <= last; ++core) CPU_SET(core, &set);
    }
    if (CPU_COUNT(&set) == 0) return false;
    pinnedCores = set;
    return true;
}

Standin::Standin(const QString& binary, const QStringList& extraArguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both values are taken before the fork and copied into the modifier, which runs in the child
    // before the binary is executed.
    const std::optional<cpu_set_t> cores = pinnedCores;
    const pid_t bench = ::getpid();
    process_.setChildProcessModifier([cores, bench] {
        if (cores) ::sched_setaffinity(0, sizeof *cores, &*cores);
        // The stand-in ends with the bench, however the bench ends: a bench
        // that is killed or crashes leaves nothing behind. (Stand-ins are
        // started from the main thread, which lives as long as the bench.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the bench died before prctl took effect, no signal would come; the child then already
        // has another parent and ends itself.
        if (::getppid() != bench) ::_exit(1);
    });
    // The key given here is the one signUp sends in its query, so the two must change together.
    QStringList arguments{"--port", "0", "--data", data_.path(), "--api-key", "bench", "--hash-iterations",
                          "1000"};
    if (!tlsServed) arguments << "--plain-http";
    process_.start(binary, arguments + extraArguments);
    if (process_.waitForReadyRead(20000)) {
        QByteArray line = process_.readLine().trimmed();
        port_ = line.mid(line.lastIndexOf(':') + 1).toInt();
    }
    if (port_ > 0 && tlsServed) {
        trust_ = std::make_unique<TrustedStandinCa>(caFile());
        // A CA that cannot be loaded is reported like a failed start, so callers need to test only
        // the port. The child runs on until the destructor.
        if (!trust_->ok()) port_ = 0;
    }
}

void Standin::serveTls(bool tls) { tlsServed = tls; }

QString Standin::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tlsServed ? "https" : "http").arg(port_);
}

QString Standin::caFile() const { return tlsServed ? data_.filePath(QStringLiteral("ca.pem")) : QString(); }

Standin::~Standin() {
    // A baseline may still be busy with the load; it is not waited for.
    process_.kill();
    // Waits for the killed process to go, because data_ removes its folder right after this
    // destructor's body and the other members' cleanup.
    process_.waitForFinished(5000);
}

// Does not check the reply: a failed request has no JSON to read, and the member comes back with
// an empty id and token.
Standin::Member Standin::signUp() {
    Reply reply = request(port_, "POST", "/v1/accounts:signUp?key=bench", "{}");
    QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    return {o.value("localId").toString().toUtf8(), o.value("idToken").toString().toUtf8()};
}

std::vector<Standin::Member> Standin::signUpMany(int count) {
    std::vector<Member> members;
    for (int i = 0; i < count; ++i) members.push_back(signUp());
    return members;
}

void Standin::fillPastDates(const std::vector<Member>& fillers, int datesEach) {
    std::vector<platform::BackgroundWork::Handle> fills;
    for (size_t i = 0; i < fillers.size(); ++i) {
        fills.push_back(
            platform::BackgroundWork::owner().start("fill", [this, &fillers, i, datesEach](const auto&) {
                // Gives each filler a block of 1000 days: filler 0 starts at 2001-01-01, filler 1
                // at 2003-09-28. The blocks stay apart while datesEach is at most 1000.
                const QDate first = QDate(2001, 1, 1).addDays(static_cast<qint64>(i) * 1000);
                for (int d = 0; d < datesEach; ++d) {
                    request(port_, "PUT", slotOf(fillers[i], dateText(first.addDays(d)), "09:00:00"),
                            R"({"user":"filler","task":"t"})");
                }
            }));
    }
    // The tasks hold this and a reference to fillers, so they must all end before the function
    // returns.
    for (auto& fill : fills) fill.wait();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With share 0.9, 20 values give index 18 and 10 values give index 9, the largest. The minimum
    // keeps a share of 1.0 on the last value instead of one past it.
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(share * static_cast<double>(values.size())))];
}

qint64 residentKb(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The task writes to peakKb by reference, so that variable must outlive it.
platform::BackgroundWork::Handle watchPeakMemory(qint64 pid, Clock::time_point end,
                                                 std::atomic<qint64>& peakKb) {
    return platform::BackgroundWork::owner().start("memory", [pid, end, &peakKb](const auto& cancelled) {
        while (!cancelled && Clock::now() < end) {
            // Keeping the maximum also means that the 0 read after the process has ended does not
            // wipe out the peak.
            peakKb = std::max(peakKb.load(), residentKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

// Called with mutex_ held. The time-out is tested first, because a request that timed out without
// any reply also has status 0.
void Tally::count(const Reply& reply) {
    if (reply.timedOut) {
        ++timedOut_;
    } else if (reply.status == 0) {
        ++closed_;
    } else if (reply.status == 503) {
        ++busy_;
    } else if (reply.status != 200) {
        ++refused_;
    }
}

void Tally::add(const Reply& reply) {
    std::lock_guard lock(mutex_);
    if (reply.status == 200) {
        ms_.push_back(reply.ms);
    } else {
        count(reply);
    }
}

void Tally::add(const Reply& first, const Reply& second) {
    std::lock_guard lock(mutex_);
    if (first.status == 200 && second.status == 200) {
        ms_.push_back(first.ms + second.ms);
    } else {
        // A failed pair adds one count, under the first of its replies that was not 200.
        count(first.status != 200 ? first : second);
    }
}

std::string Tally::answeredSummary() const {
    std::lock_guard lock(mutex_);
    char text[128];
    // median and percentile sort their own copies, so ms_ keeps its order.
    std::snprintf(text, sizeof text, "%zu answered, median %.0f ms, 90th %.0f ms, max %.0f ms", ms_.size(),
                  median(ms_), percentile(ms_, 0.9),
                  ms_.empty() ? 0.0 : *std::max_element(ms_.begin(), ms_.end()));
    return text;
}

std::string Tally::summary() const {
    // Called before the lock is taken: it locks the same mutex, which is not recursive, and would
    // otherwise deadlock.
    const std::string answered = answeredSummary();
    std::lock_guard lock(mutex_);
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s; %d turned away (503), %d closed unanswered, %d timed out, %d refused",
                  answered.c_str(), busy_, closed_, timedOut_, refused_);
    return text;
}

QByteArray keyedRecord() {
    constexpr int kKeys = 9000;
    // 1048576 / 9000 is 116, less 16 leaves 100. With 12 bytes of key, quotes, colon and comma, an
    // entry is 112 bytes and the whole body 1,008,001, under 1 MiB.
    const int valueBytes = 1024 * 1024 / kKeys - 16;
    QByteArray body = "{";
    for (int i = 0; i < kKeys; ++i) {
        body += (i ? ",\"k" : "\"k") + QByteArray::number(i).rightJustified(5, '0') + "\":\"" +
                QByteArray(valueBytes, 'v') + "\"";
    }
    return body + "}";
}

QByteArray dateText(const QDate& day) { return day.toString("yyyy-MM-dd").toUtf8(); }

QByteArray slotOf(const Standin::Member& member, const QByteArray& day, const QByteArray& time) {
    return member.at("/sessions/" + day + "/" + time + "/members/" + member.id);
}

// The second write is sent even when the first failed, and each has its own timeoutMs, so a
// booking can take twice that.
std::pair<Reply, Reply> book(int port, const Standin::Member& member, const QByteArray& day,
                             const QByteArray& time, int timeoutMs) {
    Reply slot =
        request(port, "PUT", slotOf(member, day, time), R"({"user":"member","task":"t"})", {}, timeoutMs);
    Reply own = request(port, "PUT", member.at("/members/" + member.id + "/sessions/" + day + "T" + time),
                        R"({"date":")" + day + R"(","time":")" + time + R"(","task":"t"})", {}, timeoutMs);
    return {slot, own};
}

std::unique_ptr<Standin> Standin::startForRun(const char* label, const QString& binary) {
    std::printf("%s (%s)\n", label, qPrintable(binary));
    // Flushed so that the heading shows before the start, which can block for many seconds.
    std::fflush(stdout);
    auto standin = std::make_unique<Standin>(binary, QStringList{"--signup-limit", "1000"});
    if (standin->port() > 0) return standin;
    std::printf("  the stand-in did not start\n");
    return nullptr;
}

}  // namespace bench
