#include "MixLoad.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchStandin.h"
#include "platform/BackgroundWork.h"

namespace bench {

namespace {

constexpr int kFillers = 20;          // the default sign-up burst
constexpr int kDatesPerFiller = 600;  // together past /sessions' 8 MiB
constexpr int kMembers = 8;
constexpr int kEachHostileKind = 4;
constexpr int kBookingTimeoutMs = 10000;

QByteArray date(const QDate& day) { return day.toString("yyyy-MM-dd").toUtf8(); }

QByteArray slotOf(const Standin::Member& member, const QByteArray& day, const QByteArray& time) {
    return member.at("/sessions/" + day + "/" + time + "/members/" + member.id);
}

// About 35 KB that is counted at some 20 MB: 20 levels of long keys, then
// 1500 values, each stored under the whole path.
QByteArray overQuotaBody() {
    QByteArray leaves = "{";
    for (int i = 0; i < 1500; ++i) leaves += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":\"1\"";
    QByteArray body = leaves + "}";
    for (int level = 0; level < 20; ++level)
        body = "{\"" + QByteArray(700, 'k') + QByteArray::number(level) + "\":" + body + "}";
    return body;
}

qint64 residentKb(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Past dates written by one account, each its own date, from the given day on.
void fillPastDates(const Standin& standin, const Standin::Member& member, QDate first, int count) {
    for (int i = 0; i < count; ++i) {
        request(standin.port(), "PUT", slotOf(member, date(first.addDays(i)), "09:00:00"),
                R"({"user":"filler","task":"t"})");
    }
}

struct Bookings {
    std::mutex mutex;
    std::vector<double> ms;  // answered bookings
    int cutOff = 0;          // a write of the two not answered in time
    int turnedAway = 0;      // a connection closed unanswered: all this computer's were in use
    int refused = 0;         // answered with an error
};

// A member as the program uses the service: reads their record and a date,
// then books a slot, its two writes counted as one booking, every 2 s.
void bookAsTheProgramDoes(const Standin& standin, const Standin::Member& member, Clock::time_point end,
                          Bookings& bookings) {
    const QByteArray day = date(QDateTime::currentDateTimeUtc().date().addDays(1));
    for (int i = 0; Clock::now() < end; ++i) {
        const auto next = Clock::now() + std::chrono::seconds(2);
        const QByteArray time = QByteArray::number(10 + i % 12) + ":00:00";
        request(standin.port(), "GET", member.at("/members/" + member.id), {}, {}, kBookingTimeoutMs);
        request(standin.port(), "GET", member.at("/sessions/" + day), {}, {}, kBookingTimeoutMs);
        const Reply slot = request(standin.port(), "PUT", slotOf(member, day, time),
                                   R"({"user":"member","task":"t"})", {}, kBookingTimeoutMs);
        const Reply own = request(
            standin.port(), "PUT", member.at("/members/" + member.id + "/sessions/" + day + "T" + time),
            R"({"date":")" + day + R"(","time":")" + time + R"(","task":"t"})", {}, kBookingTimeoutMs);
        std::lock_guard lock(bookings.mutex);
        if (slot.timedOut || own.timedOut) {
            ++bookings.cutOff;
        } else if (slot.status == 0 || own.status == 0) {
            ++bookings.turnedAway;
        } else if (slot.status != 200 || own.status != 200) {
            ++bookings.refused;
        } else {
            bookings.ms.push_back(slot.ms + own.ms);
        }
        std::this_thread::sleep_until(next);
    }
}

using Hostile = std::function<void(const Standin&, const Standin::Member&, int round)>;

std::vector<Hostile> hostileKinds() {
    static const QByteArray overQuota = overQuotaBody();
    static const QByteArray megabyte = "\"" + QByteArray(1000 * 1000, 'm') + "\"";
    static const QByteArray tooDeep = QByteArray(40, '[') + QByteArray(40, ']');
    const QByteArray today = date(QDateTime::currentDateTimeUtc().date());
    return {
        [today](const Standin& s, const Standin::Member& m, int) {
            request(s.port(), "PUT", slotOf(m, today, "10:00:00"), overQuota, {}, 30000);
        },
        [](const Standin& s, const Standin::Member&, int) {
            request(s.port(), "POST", "/collect", megabyte, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            request(s.port(), "GET", m.at("/sessions"), {}, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            request(s.port(), "PUT", m.at("/members/" + m.id + "/big"), megabyte, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            request(s.port(), "PUT", m.at("/members/" + m.id + "/deep"), tooDeep, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int round) {
            request(s.port(), "PUT", slotOf(m, date(QDate(1990, 1, 1).addDays(round)), "09:00:00"),
                    R"({"user":"filler","task":"t"})", {}, 30000);
        },
    };
}

std::vector<Standin::Member> signUpMany(Standin& standin, int count) {
    std::vector<Standin::Member> members;
    for (int i = 0; i < count; ++i) members.push_back(standin.signUp());
    return members;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(share * static_cast<double>(values.size())))];
}

}  // namespace

void runMix(const char* label, const QString& binary, int seconds) {
    std::printf("%s (%s)\n", label, qPrintable(binary));
    std::fflush(stdout);
    Standin standin(binary, {"--signup-limit", "1000"});
    if (standin.port() <= 0) {
        std::printf("  the stand-in did not start\n");
        return;
    }
    const auto fillers = signUpMany(standin, kFillers);
    const auto members = signUpMany(standin, kMembers);

    auto fillStart = Clock::now();
    {
        std::vector<platform::BackgroundWork::Handle> fills;
        for (int i = 0; i < kFillers; ++i) {
            fills.push_back(platform::BackgroundWork::owner().start("fill", [&, i](const auto&) {
                fillPastDates(standin, fillers[static_cast<size_t>(i)], QDate(2001, 1, 1).addDays(i * 1000),
                              kDatesPerFiller);
            }));
        }
        for (auto& fill : fills) fill.wait();
    }
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();
    const Reply whole = request(standin.port(), "GET", members[0].at("/sessions"), {}, {}, 30000);
    std::printf("  fill: %d accounts x %d past dates in %.1f s; /sessions read whole: %lld bytes\n", kFillers,
                kDatesPerFiller, fillSeconds, static_cast<long long>(whole.body.size()));
    std::fflush(stdout);

    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Bookings bookings;
    std::atomic<qint64> peakKb{0};
    std::atomic<int> hostileRequests{0};
    {
        std::vector<platform::BackgroundWork::Handle> clients;
        for (const auto& member : members) {
            clients.push_back(platform::BackgroundWork::owner().start("member", [&, member](const auto&) {
                bookAsTheProgramDoes(standin, member, end, bookings);
            }));
        }
        const auto kinds = hostileKinds();
        for (size_t k = 0; k < kinds.size(); ++k) {
            for (int j = 0; j < kEachHostileKind; ++j) {
                const auto& account =
                    fillers[(k * kEachHostileKind + static_cast<size_t>(j)) % fillers.size()];
                clients.push_back(
                    platform::BackgroundWork::owner().start("hostile", [&, k, account](const auto&) {
                        for (int round = 0; Clock::now() < end; ++round) {
                            kinds[k](standin, account, round);
                            ++hostileRequests;
                        }
                    }));
            }
        }
        clients.push_back(platform::BackgroundWork::owner().start("memory", [&](const auto&) {
            while (Clock::now() < end) {
                peakKb = std::max(peakKb.load(), residentKb(standin.processId()));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }));
        for (auto& client : clients) client.wait();
    }
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const qint64 idleKb = residentKb(standin.processId());
    const QFileInfo log(standin.dataFolder() + "/standin.sqlite-wal");

    const auto& ms = bookings.ms;
    const auto slow = std::count_if(ms.begin(), ms.end(), [](double t) { return t > 5000; });
    std::printf(
        "  bookings: %zu answered, %d refused, %d cut off (%d s), %d turned away; median %.0f ms, 90th %.0f "
        "ms, max %.0f ms, "
        "%lld over 5 s\n",
        ms.size(), bookings.refused, bookings.cutOff, kBookingTimeoutMs / 1000, bookings.turnedAway,
        median(ms), percentile(ms, 0.9), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
        static_cast<long long>(slow));
    std::printf(
        "  memory: peak %lld MB, %lld MB after 20 s idle; %d hostile requests; write-ahead log %.1f MB\n",
        peakKb.load() / 1024, idleKb / 1024, hostileRequests.load(),
        static_cast<double>(log.exists() ? log.size() : 0) / 1e6);
    std::fflush(stdout);
}

}  // namespace bench
