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
// Every client here comes from 127.0.0.1, which the stand-in counts as one
// client of at most 32 connections: the mix stays within them (8 members,
// one client of each of the six hostile kinds, 8 members who write often
// and 8 heavy writers), so that what it measures is the load, not that
// limit turning its 33rd connection away.
constexpr int kMembers = 8;
constexpr int kEachHostileKind = 1;
// The heavier shape beside them: members who write five times every 0.2 s,
// and writers of large records of many keys and of deep bodies, each
// storing theirs again and again.
constexpr int kBusyMembers = 8;
constexpr auto kBusyInterval = std::chrono::milliseconds(200);
constexpr int kBusyWrites = 5;
constexpr int kKeyedWriters = 4;
constexpr int kDeepWriters = 4;
constexpr int kBookingTimeoutMs = 10000;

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

// A member as the program uses the service: reads their record and a date,
// then books a slot, its two writes counted as one booking, every 2 s.
void bookAsTheProgramDoes(const Standin& standin, const Standin::Member& member, Clock::time_point end,
                          Tally& bookings, Tally& reads) {
    const QByteArray day = dateText(QDateTime::currentDateTimeUtc().date().addDays(1));
    everyInterval(std::chrono::seconds(2), end, [&](int round) {
        const QByteArray time = QByteArray::number(10 + round % 12) + ":00:00";
        reads.add(
            request(standin.port(), "GET", member.at("/members/" + member.id), {}, {}, kBookingTimeoutMs));
        reads.add(request(standin.port(), "GET", member.at("/sessions/" + day), {}, {}, kBookingTimeoutMs));
        const auto [slot, own] = book(standin.port(), member, day, time, kBookingTimeoutMs);
        bookings.add(slot, own);
    });
}

// About 28 KB, 40 levels deep: at each level a few keys beside the next.
QByteArray deepBody() {
    QByteArray body = "\"leaf\"";
    for (int level = 0; level < 40; ++level) {
        QByteArray object = "{";
        for (int k = 0; k < 6; ++k)
            object += "\"v" + QByteArray::number(k) + "\":\"" + QByteArray(100, 'd') + "\",";
        body = object + "\"next\":" + body + "}";
    }
    return body;
}

// A member who writes small things often: five writes every 0.2 s.
void writeOften(const Standin& standin, const Standin::Member& member, Clock::time_point end, Tally& writes) {
    everyInterval(kBusyInterval, end, [&](int round) {
        for (int w = 0; w < kBusyWrites; ++w) {
            writes.add(request(standin.port(), "PUT",
                               member.at("/members/" + member.id + "/notes/n" + QByteArray::number(w)),
                               "\"round " + QByteArray::number(round) + "\"", {}, kBookingTimeoutMs));
        }
    });
}

// A writer storing the same large body under its own record again and again.
void writeAgainAndAgain(const Standin& standin, const Standin::Member& writer, const QByteArray& body,
                        Clock::time_point end, Tally& writes) {
    while (Clock::now() < end)
        writes.add(
            request(standin.port(), "PUT", writer.at("/members/" + writer.id + "/big"), body, {}, 30000));
}

using Hostile = std::function<Reply(const Standin&, const Standin::Member&, int round)>;

std::vector<Hostile> hostileKinds() {
    static const QByteArray overQuota = overQuotaBody();
    static const QByteArray megabyte = "\"" + QByteArray(1000 * 1000, 'm') + "\"";
    static const QByteArray tooDeep = QByteArray(40, '[') + QByteArray(40, ']');
    const QByteArray today = dateText(QDateTime::currentDateTimeUtc().date());
    return {
        [today](const Standin& s, const Standin::Member& m, int) {
            return request(s.port(), "PUT", slotOf(m, today, "10:00:00"), overQuota, {}, 30000);
        },
        [](const Standin& s, const Standin::Member&, int) {
            return request(s.port(), "POST", "/collect", megabyte, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            return request(s.port(), "GET", m.at("/sessions"), {}, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            return request(s.port(), "PUT", m.at("/members/" + m.id + "/big"), megabyte, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int) {
            return request(s.port(), "PUT", m.at("/members/" + m.id + "/deep"), tooDeep, {}, 30000);
        },
        [](const Standin& s, const Standin::Member& m, int round) {
            return request(s.port(), "PUT", slotOf(m, dateText(QDate(1990, 1, 1).addDays(round)), "09:00:00"),
                           R"({"user":"filler","task":"t"})", {}, 30000);
        },
    };
}

}  // namespace

void runMix(const char* label, const QString& binary, int seconds) {
    const std::unique_ptr<Standin> started = Standin::startForRun(label, binary);
    if (!started) return;
    Standin& standin = *started;
    const auto fillers = standin.signUpMany(kFillers);
    const auto members = standin.signUpMany(kMembers);
    const auto busy = standin.signUpMany(kBusyMembers);
    const auto heavyWriters = standin.signUpMany(kKeyedWriters + kDeepWriters);
    static const QByteArray keyed = keyedRecord();
    static const QByteArray deep = deepBody();

    auto fillStart = Clock::now();
    standin.fillPastDates(fillers, kDatesPerFiller);
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();
    const Reply whole = request(standin.port(), "GET", members[0].at("/sessions"), {}, {}, 30000);
    std::printf("  fill: %d accounts x %d past dates in %.1f s; /sessions read whole: %lld bytes\n", kFillers,
                kDatesPerFiller, fillSeconds, static_cast<long long>(whole.body.size()));
    std::fflush(stdout);

    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Tally bookings;
    Tally memberReads;
    Tally hostile;
    Tally busyWrites;
    Tally keyedWrites;
    Tally deepWrites;
    std::atomic<qint64> peakKb{0};
    {
        std::vector<platform::BackgroundWork::Handle> clients;
        for (const auto& member : members) {
            clients.push_back(platform::BackgroundWork::owner().start("member", [&, member](const auto&) {
                bookAsTheProgramDoes(standin, member, end, bookings, memberReads);
            }));
        }
        const auto kinds = hostileKinds();
        for (size_t k = 0; k < kinds.size(); ++k) {
            for (int j = 0; j < kEachHostileKind; ++j) {
                const auto& account =
                    fillers[(k * kEachHostileKind + static_cast<size_t>(j)) % fillers.size()];
                clients.push_back(
                    platform::BackgroundWork::owner().start("hostile", [&, k, account](const auto&) {
                        for (int round = 0; Clock::now() < end; ++round)
                            hostile.add(kinds[k](standin, account, round));
                    }));
            }
        }
        for (const auto& member : busy) {
            clients.push_back(platform::BackgroundWork::owner().start(
                "busy", [&, member](const auto&) { writeOften(standin, member, end, busyWrites); }));
        }
        for (int w = 0; w < kKeyedWriters + kDeepWriters; ++w) {
            const bool keyedOne = w < kKeyedWriters;
            const auto& writer = heavyWriters[static_cast<size_t>(w)];
            clients.push_back(
                platform::BackgroundWork::owner().start("heavy", [&, keyedOne, writer](const auto&) {
                    writeAgainAndAgain(standin, writer, keyedOne ? keyed : deep, end,
                                       keyedOne ? keyedWrites : deepWrites);
                }));
        }
        clients.push_back(watchPeakMemory(standin.processId(), end, peakKb));
        for (auto& client : clients) client.wait();
    }
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const qint64 idleKb = residentKb(standin.processId());
    const QFileInfo log(standin.dataFolder() + "/standin.sqlite-wal");

    std::printf("  bookings: %s\n", bookings.summary().c_str());
    std::printf("  member reads: %s\n", memberReads.summary().c_str());
    std::printf("  hostile requests: %s\n", hostile.summary().c_str());
    std::printf("  writes of members who write often: %s\n", busyWrites.summary().c_str());
    std::printf("  9,000-key writes: %s\n", keyedWrites.summary().c_str());
    std::printf("  28 KB writes 40 levels deep: %s\n", deepWrites.summary().c_str());
    std::printf("  memory: peak %lld MB, %lld MB after 20 s idle; write-ahead log %.1f MB\n",
                peakKb.load() / 1024, idleKb / 1024,
                static_cast<double>(log.exists() ? log.size() : 0) / 1e6);
    std::fflush(stdout);
}

}  // namespace bench
