// A stand-in process for the benchmarks, and requests to it over plain HTTP
// or TLS.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchTls.h"
#include "platform/BackgroundWork.h"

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
// The value below which the given share (0.9: 90 %) of the values lie.
double percentile(std::vector<double> values, double share);

// Resident memory of a process, in KiB (0 when it cannot be read).
qint64 residentKb(qint64 pid);
// Looks at the resident memory of process pid every 100 ms until end, the
// most seen kept in peakKb; it stops early when cancelled.
platform::BackgroundWork::Handle watchPeakMemory(qint64 pid, Clock::time_point end,
                                                 std::atomic<qint64>& peakKb);

// Runs body(round) every interval until end, as a client that comes back at
// a steady pace: a slow round shortens the pause after it.
template <typename Body>
void everyInterval(Clock::duration interval, Clock::time_point end, Body body) {
    for (int round = 0; Clock::now() < end; ++round) {
        const auto next = Clock::now() + interval;
        body(round);
        std::this_thread::sleep_until(next);
    }
}

// What became of one kind of request under load: answered ones with their
// times, and those answered otherwise or not at all.
class Tally {
public:
    void add(const Reply& reply);
    // Two requests counted as one, such as a booking's two writes: answered
    // when both are, with their times added up.
    void add(const Reply& first, const Reply& second);
    // "n answered, median 3 ms, 90th 5 ms, max 9 ms; 0 turned away (503), ..."
    std::string summary() const;
    // Its first part alone: "n answered, median 3 ms, 90th 5 ms, max 9 ms".
    std::string answeredSummary() const;

private:
    void count(const Reply& reply);

    mutable std::mutex mutex_;
    std::vector<double> ms_;  // answered 200
    int busy_ = 0;            // 503: turned away for load, to be tried again
    int refused_ = 0;         // any other error status
    int closed_ = 0;          // the connection closed without an answer
    int timedOut_ = 0;        // no answer in the time allowed
};

class Standin {
public:
    // The processors every stand-in started from now on runs on, as taskset
    // reads them ("2-4", "1,3"); empty leaves it to the system. Pinning both
    // builds to the same cores keeps a comparison fair on a shared machine.
    static bool pinTo(const QString& cores);

    // Whether every stand-in started from now on serves TLS, as the service
    // does, rather than plain HTTP; the bench's requests follow.
    static void serveTls(bool tls);

    explicit Standin(const QString& binary, const QStringList& extraArguments = {});
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port() const { return port_; }
    qint64 processId() const { return process_.processId(); }
    QString dataFolder() const { return data_.path(); }
    // "https://127.0.0.1:PORT" (or http), as the program's settings take it.
    QString baseUrl() const;
    // The CA its certificate is signed by; empty over plain HTTP.
    QString caFile() const;

    struct Member {
        QByteArray id;
        QByteArray token;
        QByteArray at(const QByteArray& path) const { return path + ".json?auth=" + token; }
    };
    Member signUp();
    std::vector<Member> signUpMany(int count);
    // Each filler writes records of `datesEach` past dates of its own, all at
    // once: together past /sessions' quota with the defaults, so /sessions
    // is full and every later slot write makes room from past dates.
    void fillPastDates(const std::vector<Member>& fillers, int datesEach);

    // Starts `binary` for a run headed `label`, as the loads start it; says
    // so and gives nothing when it did not start.
    static std::unique_ptr<Standin> startForRun(const char* label, const QString& binary);

private:
    QTemporaryDir data_;
    QProcess process_;
    int port_ = 0;
    std::unique_ptr<TrustedStandinCa> trust_;  // while it serves TLS
};

// yyyy-MM-dd, as the program names a slot's date.
QByteArray dateText(const QDate& day);
// A 1 MiB object of 9,000 keys, each holding a string of about 100 bytes,
// as the program's members write theirs: each key is a row of its own.
QByteArray keyedRecord();
// A member's record in the slot at day and time.
QByteArray slotOf(const Standin::Member& member, const QByteArray& day, const QByteArray& time);
// A booking as the program makes it: the member's record in the slot, then
// the slot in the member's own record.
std::pair<Reply, Reply> book(int port, const Standin::Member& member, const QByteArray& day,
                             const QByteArray& time, int timeoutMs);

}  // namespace bench
