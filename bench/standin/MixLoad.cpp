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
        clients.push_back(watchPeakMemory(standin.processId(), end, peakKb));
        for (auto& client : clients) client.wait();
    }
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const qint64 idleKb = residentKb(standin.processId());
    const QFileInfo log(standin.dataFolder() + "/standin.sqlite-wal");

    std::printf("  bookings: %s\n", bookings.summary().c_str());
    std::printf("  member reads: %s\n", memberReads.summary().c_str());
    std::printf("  hostile requests: %s\n", hostile.summary().c_str());
    std::printf("  memory: peak %lld MB, %lld MB after 20 s idle; write-ahead log %.1f MB\n",
                peakKb.load() / 1024, idleKb / 1024,
                static_cast<double>(log.exists() ? log.size() : 0) / 1e6);
    std::fflush(stdout);
}

}  // namespace bench
