#include "EventWait.h"

#include <QtCore/qtestsupport_core.h>

#include <QCoreApplication>
#include <QFile>

#include "platform/BackgroundWork.h"

namespace testing_support {

namespace {

std::string stateWord(char state) {
    switch (state) {
        case 'R':
            return "running";
        case 'S':
            return "sleeping";
        case 'D':
            return "waiting on the disk";
        case 'Z':
            return "a zombie";
        case 'T':
            return "stopped";
        case 't':
            return "stopped by a tracer";
        case 'X':
            return "dead";
        case 'I':
            return "idle";
        default:
            return "unknown";
    }
}

// Whether all background work has returned. A start joins the work that
// has returned, so what is left beside the probe itself still runs.
bool backgroundWorkReturned() {
    platform::BackgroundWork& owner = platform::BackgroundWork::owner();
    platform::BackgroundWork::Handle probe = owner.start(QStringLiteral("settle probe"), [](const auto&) {});
    probe.wait();
    return owner.unjoinedCount() == 1;
}

}  // namespace

::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& done, int timeoutMs,
                                   const Standing& standing, const std::function<bool()>& hopeless) {
    bool came = false;
    bool gaveUp = false;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            came = done();
            gaveUp = !came && hopeless && hopeless();
            return came || gaveUp;
        },
        timeoutMs));
    // The event may have come after the last look.
    if (came || (!gaveUp && done())) return ::testing::AssertionSuccess();
    const std::string why =
        gaveUp ? "can no longer come" : "did not come within " + std::to_string(timeoutMs) + " ms";
    return ::testing::AssertionFailure() << "waited for " << what << ": " << why << "; "
                                         << (standing ? standing() : std::string("nothing more known"));
}

::testing::AssertionResult waitForBackgroundWorkToSettle(int timeoutMs) {
    return waitFor(
        "the background work to end",
        [] {
            if (!backgroundWorkReturned()) return false;
            // What the work posted may start more.
            QCoreApplication::processEvents();
            return backgroundWorkReturned();
        },
        timeoutMs,
        [] {
            // Beside the probe, which stays until the next start.
            return std::to_string(platform::BackgroundWork::owner().unjoinedCount() - 1) +
                   " pieces still run";
        });
}

std::string processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return "pid " + std::to_string(pid) + " is gone";
    // "pid (name) state ...": the name may hold spaces and brackets, the
    // state follows the last closing bracket.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const qsizetype open = line.indexOf('(');
    if (open < 0 || close < open || close + 2 >= line.size())
        return "pid " + std::to_string(pid) + " is unreadable";
    const char state = line.at(close + 2);
    return "pid " + std::to_string(pid) + " " + line.mid(open, close - open + 1).toStdString() + " state " +
           state + " (" + stateWord(state) + ")";
}

}  // namespace testing_support
