#include "SilentLoad.h"

#include <unistd.h>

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

constexpr int kSilentClients = 300;
constexpr auto kProbeInterval = std::chrono::milliseconds(100);
constexpr int kProbeTimeoutMs = 10000;
constexpr auto kGiveUpAfter = std::chrono::seconds(1);

// Opens a connection, sends nothing and reads nothing, gives up on it
// after kGiveUpAfter and opens another, again and again; counts the
// connections opened. What the stand-in answers stays unread, so one that
// lingers over closing waits the client out.
void stayQuiet(int port, Clock::time_point end, std::atomic<int>& opened) {
    while (Clock::now() < end) {
        const int fd = connectTo(port);
        // A failed attempt is not counted, and the loop tries again until end.
        if (fd < 0) continue;
        ++opened;
        // Cut off at end, so that a connection opened 0.3 s before it is held for 0.3 s rather
        // than a full second and the run stops on time.
        std::this_thread::sleep_until(std::min(end, Clock::now() + kGiveUpAfter));
        ::close(fd);
    }
}

}  // namespace

void runSilent(const char* label, const QString& binary, int seconds) {
    const std::unique_ptr<Standin> started = Standin::startForRun(label, binary);
    if (!started) return;
    Standin& standin = *started;
    const Standin::Member member = standin.signUp();
    const int port = standin.port();
    const QByteArray day = dateText(QDateTime::currentDateTimeUtc().date().addDays(1));
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<int> opened{0};
    Tally reads;
    Tally bookings;
    {
        std::vector<platform::BackgroundWork::Handle> clients;
        for (int i = 0; i < kSilentClients; ++i) {
            // Only the counter is shared between the silent tasks, hence atomic; port and end are
            // copied into each.
            clients.push_back(platform::BackgroundWork::owner().start(
                "silent", [port, end, &opened](const auto&) { stayQuiet(port, end, opened); }));
        }
        clients.push_back(platform::BackgroundWork::owner().start("member", [&](const auto&) {
            // Read and booking follow each other on one thread, so a slow read also puts off the
            // booking after it.
            everyInterval(kProbeInterval, end, [&](int i) {
                reads.add(request(port, "GET", member.at("/members/" + member.id), {}, {}, kProbeTimeoutMs));
                const QByteArray time = QByteArray::number(10 + i % 12) + ":00:00";
                const auto [slot, own] = book(port, member, day, time, kProbeTimeoutMs);
                bookings.add(slot, own);
            });
        }));
        for (auto& client : clients) client.wait();
    }
    // Each connection is held for a second, so 300 clients open at most 18,000 in 60 s; a lower
    // count shows that connecting itself took time or failed.
    std::printf("  beside %d silent connections (%d opened in %d s):\n", kSilentClients, opened.load(),
                seconds);
    std::printf("    one-record reads: %s\n", reads.summary().c_str());
    std::printf("    bookings: %s\n", bookings.summary().c_str());
    std::fflush(stdout);
}

}  // namespace bench
