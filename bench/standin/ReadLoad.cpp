#include "ReadLoad.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchStandin.h"
#include "platform/BackgroundWork.h"

namespace bench {

namespace {

constexpr int kFillers = 20;          // the default sign-up burst
constexpr int kDatesPerFiller = 600;  // together past /sessions' 8 MiB
constexpr int kMostWriters = 4;
constexpr auto kProbeInterval = std::chrono::milliseconds(50);
constexpr int kProbeTimeoutMs = 10000;
constexpr int kLoadTimeoutMs = 30000;

struct Phase {
    const char* name;
    int writers;       // each storing a 1 MiB record of its own, again and again
    int wholeReaders;  // each reading all of /sessions, again and again
};

const Phase kPhases[] = {
    {"nothing", 0, 0},
    {"4 writers", 4, 0},
    {"8 whole readers", 0, 8},
    {"4 writers + 8 whole readers", 4, 8},
    {"4 writers + 20 whole readers", 4, 20},
    {"28 whole readers", 0, 28},
};

// The largest body a write may have: a JSON string of 1 MiB in all.
QByteArray largestRecord() { return "\"" + QByteArray(1024 * 1024 - 2, 'w') + "\""; }

struct Accounts {
    std::vector<Standin::Member> writers;
    std::vector<Standin::Member> readers;  // the fillers: any member reads /sessions
    Standin::Member booker;
    Standin::Member reader;
};

void runPhase(const Standin& standin, const Accounts& accounts, const Phase& phase, int seconds) {
    static const QByteArray record = largestRecord();
    const int port = standin.port();
    const QByteArray day = dateText(QDateTime::currentDateTimeUtc().date().addDays(1));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Tally bookings;
    Tally recordReads;
    Tally writes;
    Tally wholeReads;
    std::atomic<qint64> peakKb{0};
    {
        std::vector<platform::BackgroundWork::Handle> clients;
        for (int w = 0; w < phase.writers; ++w) {
            const auto& writer = accounts.writers[static_cast<size_t>(w)];
            clients.push_back(platform::BackgroundWork::owner().start("writer", [&, writer](const auto&) {
                while (Clock::now() < end)
                    writes.add(request(port, "PUT", writer.at("/members/" + writer.id + "/big"), record, {},
                                       kLoadTimeoutMs));
            }));
        }
        for (int r = 0; r < phase.wholeReaders; ++r) {
            const auto& reader = accounts.readers[static_cast<size_t>(r) % accounts.readers.size()];
            clients.push_back(platform::BackgroundWork::owner().start("whole", [&, reader](const auto&) {
                while (Clock::now() < end)
                    wholeReads.add(request(port, "GET", reader.at("/sessions"), {}, {}, kLoadTimeoutMs));
            }));
        }
        clients.push_back(platform::BackgroundWork::owner().start("booker", [&](const auto&) {
            const auto& member = accounts.booker;
            everyInterval(kProbeInterval, end, [&](int i) {
                const QByteArray time = QByteArray::number(10 + i % 12) + ":00:00";
                const auto [slot, own] = book(port, member, day, time, kProbeTimeoutMs);
                bookings.add(slot, own);
            });
        }));
        clients.push_back(platform::BackgroundWork::owner().start("reader", [&](const auto&) {
            const auto& member = accounts.reader;
            everyInterval(kProbeInterval, end, [&](int) {
                recordReads.add(
                    request(port, "GET", member.at("/members/" + member.id), {}, {}, kProbeTimeoutMs));
            });
        }));
        clients.push_back(watchPeakMemory(standin.processId(), end, peakKb));
        for (auto& client : clients) client.wait();
    }
    std::printf("  beside %s (peak %lld MB):\n", phase.name, peakKb.load() / 1024);
    std::printf("    bookings: %s\n", bookings.summary().c_str());
    std::printf("    one-record reads: %s\n", recordReads.summary().c_str());
    if (phase.writers > 0) std::printf("    1 MiB writes: %s\n", writes.summary().c_str());
    if (phase.wholeReaders > 0) std::printf("    whole /sessions reads: %s\n", wholeReads.summary().c_str());
    std::fflush(stdout);
}

}  // namespace

void runReads(const char* label, const QString& binary, int phaseSeconds) {
    const std::unique_ptr<Standin> started = Standin::startForRun(label, binary);
    if (!started) return;
    Standin& standin = *started;
    Accounts accounts;
    accounts.readers = standin.signUpMany(kFillers);
    accounts.writers = standin.signUpMany(kMostWriters);
    accounts.booker = standin.signUp();
    accounts.reader = standin.signUp();
    request(standin.port(), "PUT", accounts.reader.at("/members/" + accounts.reader.id),
            R"({"user":"reader","localId":")" + accounts.reader.id + "\"}");

    const auto fillStart = Clock::now();
    standin.fillPastDates(accounts.readers, kDatesPerFiller);
    const Reply whole =
        request(standin.port(), "GET", accounts.readers[0].at("/sessions"), {}, {}, kLoadTimeoutMs);
    std::printf("  fill: %.1f s; /sessions read whole: %lld bytes in %.0f ms\n",
                std::chrono::duration<double>(Clock::now() - fillStart).count(),
                static_cast<long long>(whole.body.size()), whole.ms);
    std::fflush(stdout);
    for (const Phase& phase : kPhases) runPhase(standin, accounts, phase, phaseSeconds);
}

}  // namespace bench
