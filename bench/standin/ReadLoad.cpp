#include "ReadLoad.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchStandin.h"
#include "ProgramBookings.h"
#include "platform/BackgroundWork.h"

namespace bench {

namespace {

constexpr int kFillers = 20;          // the default sign-up burst
constexpr int kDatesPerFiller = 600;  // together past /sessions' 8 MiB
// At least the largest writers value in kPhases: runPhase takes one account per writer by index,
// without wrapping round as it does for readers.
constexpr int kMostWriters = 4;
constexpr auto kProbeInterval = std::chrono::milliseconds(50);
constexpr int kProbeTimeoutMs = 10000;
constexpr int kLoadTimeoutMs = 30000;

// What a writer stores: one string, or a record of many keys, as the
// program's members write theirs, each key a row of its own.
enum class Shape { String, Keys };

struct Phase {
    const char* name;
    int writers;       // each storing a 1 MiB record of its own, again and again
    int wholeReaders;  // each reading all of /sessions, again and again
    Shape shape = Shape::String;
};

const Phase kPhases[] = {
    {"nothing", 0, 0},
    {"4 writers", 4, 0},
    {"4 writers of 9,000 keys", 4, 0, Shape::Keys},
    {"8 whole readers", 0, 8},
    {"4 writers + 8 whole readers", 4, 8},
    {"4 writers + 20 whole readers", 4, 20},
    {"4 writers of 9,000 keys + 20 whole readers", 4, 20, Shape::Keys},
    {"28 whole readers", 0, 28},
};

// The two quotation marks count towards this, so the string itself has 1,048,574 letters.
constexpr int kMostBodyBytes = 1024 * 1024;

// The largest body a write may have: a JSON string of 1 MiB in all.
QByteArray largestString() { return "\"" + QByteArray(kMostBodyBytes - 2, 'w') + "\""; }

// Both bodies are built on the first call, whichever shape is asked for, and live until the
// program ends, so the writers of a phase can share one by reference.
const QByteArray& recordOf(Shape shape) {
    static const QByteArray string = largestString();
    static const QByteArray keyed = keyedRecord();
    return shape == Shape::Keys ? keyed : string;
}

struct Accounts {
    std::vector<Standin::Member> writers;
    std::vector<Standin::Member> readers;  // the fillers: any member reads /sessions
    Standin::Member booker;
    Standin::Member programBooker;  // books through the program's own call
    Standin::Member reader;
};

// Runs one phase to its end and prints its results. The tallies and the peak are locals that the
// background tasks fill by reference, so the inner block waits for every task before they are read
// or go out of scope.
void runPhase(const Standin& standin, const Accounts& accounts, const Phase& phase, int seconds) {
    const QByteArray& record = recordOf(phase.shape);
    const int port = standin.port();
    const QByteArray day = dateText(QDateTime::currentDateTimeUtc().date().addDays(1));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Tally bookings;
    Tally recordReads;
    Tally writes;
    Tally wholeReads;
    std::atomic<qint64> peakKb{0};
    // Made before this phase's tasks start, because its constructor changes the process's
    // environment, which other threads should not be reading meanwhile.
    ProgramBookings programBookings(standin, accounts.programBooker);
    {
        std::vector<platform::BackgroundWork::Handle> clients;
        for (int w = 0; w < phase.writers; ++w) {
            const auto& writer = accounts.writers[static_cast<size_t>(w)];
            // The account is captured by copy, as the name writer ends with this pass of the loop
            // while the task runs on.
            clients.push_back(platform::BackgroundWork::owner().start("writer", [&, writer](const auto&) {
                while (Clock::now() < end)
                    writes.add(request(port, "PUT", writer.at("/members/" + writer.id + "/big"), record, {},
                                       kLoadTimeoutMs));
            }));
        }
        for (int r = 0; r < phase.wholeReaders; ++r) {
            // There may be more readers than accounts: with 28 readers and 20 fillers, readers 20
            // to 27 share accounts 0 to 7.
            const auto& reader = accounts.readers[static_cast<size_t>(r) % accounts.readers.size()];
            clients.push_back(platform::BackgroundWork::owner().start("whole", [&, reader](const auto&) {
                while (Clock::now() < end)
                    wholeReads.add(request(port, "GET", reader.at("/sessions"), {}, {}, kLoadTimeoutMs));
            }));
        }
        clients.push_back(platform::BackgroundWork::owner().start("booker", [&](const auto&) {
            const auto& member = accounts.booker;
            everyInterval(kProbeInterval, end, [&](int i) {
                // Twelve slots in turn, 10:00:00 to 21:00:00, so the thirteenth booking goes to
                // the first slot again.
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
        // Holds this thread until end, so it comes after the other clients have been started;
        // otherwise they would find the phase already over.
        programBookings.run(day, kProbeInterval, end);
        // A request begun just before end is still finished and counted, so a phase can outlast
        // its seconds by up to a load time-out of 30 s.
        for (auto& client : clients) client.wait();
    }
    std::printf("  beside %s (peak %lld MB):\n", phase.name, peakKb.load() / 1024);
    std::printf("    bookings: %s\n", bookings.summary().c_str());
    std::printf("    the program's bookings: %s\n", programBookings.summary().c_str());
    std::printf("    one-record reads: %s\n", recordReads.summary().c_str());
    if (phase.writers > 0) std::printf("    1 MiB writes: %s\n", writes.summary().c_str());
    if (phase.wholeReaders > 0) std::printf("    whole /sessions reads: %s\n", wholeReads.summary().c_str());
    std::fflush(stdout);
}

}  // namespace

void runReads(const char* label, const QString& binary, int phaseSeconds, const QString& only) {
    const std::unique_ptr<Standin> started = Standin::startForRun(label, binary);
    if (!started) return;
    Standin& standin = *started;
    Accounts accounts;
    accounts.readers = standin.signUpMany(kFillers);
    accounts.writers = standin.signUpMany(kMostWriters);
    accounts.booker = standin.signUp();
    accounts.programBooker = standin.signUp();
    accounts.reader = standin.signUp();
    // Gives the reader a record for the one-record reads to fetch. The raw string stops inside the
    // localId value; the id and the closing quote and brace follow it.
    request(standin.port(), "PUT", accounts.reader.at("/members/" + accounts.reader.id),
            R"({"user":"reader","localId":")" + accounts.reader.id + "\"}");

    const auto fillStart = Clock::now();
    // 20 accounts with 600 dates each make 12,000 past dates, stored before any phase is timed.
    standin.fillPastDates(accounts.readers, kDatesPerFiller);
    const Reply whole =
        request(standin.port(), "GET", accounts.readers[0].at("/sessions"), {}, {}, kLoadTimeoutMs);
    std::printf("  fill: %.1f s; /sessions read whole: %lld bytes in %.0f ms\n",
                std::chrono::duration<double>(Clock::now() - fillStart).count(),
                static_cast<long long>(whole.body.size()), whole.ms);
    std::fflush(stdout);
    for (const Phase& phase : kPhases) {
        // A plain, case-sensitive substring test, so "8 whole readers" also picks "4 writers + 8
        // whole readers" and "28 whole readers".
        if (QString(phase.name).contains(only)) runPhase(standin, accounts, phase, phaseSeconds);
    }
}

}  // namespace bench
