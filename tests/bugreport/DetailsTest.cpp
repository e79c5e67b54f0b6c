/*
 * Checks the list of lines that makes up a bug report's details. Most cases fill a DetailsInput by
 * hand, starting from plainBugReport, pass it to detailsLines and compare the result by position
 * or by whole line. The second argument of detailsLines is a callback that receives lines for the
 * debug log; only the exception case supplies one. The last two cases read the running machine
 * through SystemProbe instead, so they compare with lower bounds or with Qt's own reading rather
 * than with fixed figures.
 */
#include <gtest/gtest.h>

#include <QNetworkInterface>

#include "bugreport/ReportDetails.h"
#include "bugreport/RuntimeException.h"

namespace BugReporter {
namespace {

// The time is fixed so that the date line can be compared exactly. Reason, exception, backtrace
// and interfaces keep their defaults, and each test sets only what it is about.
DetailsInput plainBugReport() {
    DetailsInput in;
    in.now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    in.applicationState = BugReporterConfiguration::QueryApplicationState();
    return in;
}

// Matches a whole line, not a part of one, and gives -1 when there is none.
qsizetype indexOf(const QStringList& lines, const QString& line) { return lines.indexOf(line); }

TEST(Details, PlainBugReportStartsWithTwoLinesAndEndsWithTheApplicationState) {
    const QStringList lines = detailsLines(plainBugReport(), {});
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("Current date: 2026-01-02 03:04:05"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("-not used-"));
    EXPECT_EQ(lines.last(), QString());
    EXPECT_TRUE(joinDetails(lines).endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(indexOf(lines, QStringLiteral("System Backtrace:")), -1);
    // This label would be followed by a class name, which a whole-line search for the label alone
    // would miss, so the joined text is searched.
    EXPECT_FALSE(lines.join('|').contains(QStringLiteral("Exception Type: ")));
    // No interfaces: the heading is followed directly by an empty line.
    const qsizetype network = indexOf(lines, QStringLiteral("Network Intefaces:"));
    ASSERT_GE(network, 0);
    EXPECT_EQ(lines[network + 1], QString());
}

TEST(Details, PrintsFiguresWithTheirLabelsAndUnits) {
    DetailsInput in = plainBugReport();
    in.reasonText = QStringLiteral("Feature Request");
    in.version = VersionFigures{1, 0, 0, 69, {}, {}, {}};
    // 8589934592 / 1048576 = 8192, the figure expected in MB below.
    in.system.physicalRam = 8589934592.0;
    in.memory.memoryLoad = 37;
    in.interfaces = {{"10.0.0.2", "255.255.255.0", "AA:BB:CC:DD:EE:FF"}};
    const QStringList lines = detailsLines(in, {});
    EXPECT_EQ(lines[0], QStringLiteral("Feature Request"));
    EXPECT_EQ(lines[1], QString());
    for (const char* expected :
         {"Version: 1.0.0.69", "PhysicalRAM: 8192 MB", "Memoryload: 37%", "Quota Paged Pool Usage: 0 Bytes",
          "10.0.0.2/255.255.255.0, AA:BB:CC:DD:EE:FF"})
        EXPECT_GE(indexOf(lines, QString::fromLatin1(expected)), 0) << expected;
}

TEST(Details, WarnsOfHeavyMemoryOnlyAboveOneGibibyte) {
    // The first value is exactly 1024 * 1024 * 1024 bytes and must not warn; one byte more must.
    // The limit itself is still allowed.
    const std::pair<double, bool> cases[] = {{1073741824.0, false}, {1073741825.0, true}};
    for (const auto& [workingSet, warned] : cases) {
        DetailsInput in = plainBugReport();
        in.memory.workingSetNow = workingSet;
        const QStringList lines = detailsLines(in, {});
        const qsizetype warning =
            indexOf(lines, QStringLiteral("This may be a crash due to heavy memory usage!"));
        EXPECT_EQ(warning >= 0, warned) << workingSet;
        if (warning >= 0) {
            EXPECT_EQ(lines[warning - 1], QString());
            EXPECT_EQ(lines[warning + 1], QString());
            EXPECT_EQ(lines[warning + 2], QStringLiteral("Network Intefaces:"));
        }
    }
}

TEST(Details, DescribesTheExceptionAndListsTheBacktraceWithoutEchoingIt) {
    DetailsInput in = plainBugReport();
    // The input keeps only a pointer to this object, so it has to outlive the detailsLines call.
    RuntimeException error(QStringLiteral("Dummy Exception to get stack trace."));
    error.Stack = {QStringLiteral("frame one"), QStringLiteral("frame two")};
    in.exception = &error;
    // These lines are separate from the exception's own Stack: each list appears under its own
    // heading.
    in.backTraceLines = {QStringLiteral("bt one"), QStringLiteral("bt two")};
    QStringList echoed;
    const QStringList lines = detailsLines(in, [&](const QString& line) { echoed << line; });
    const qsizetype type = indexOf(lines, QStringLiteral("Exception Type: BugReporter.RuntimeException"));
    ASSERT_GE(type, 0);
    // Eight lines: three describing the exception, an empty one, the heading, two frames and a
    // closing empty one.
    const QStringList exceptionGroup = lines.mid(type, 8);
    EXPECT_EQ(exceptionGroup, (QStringList{"Exception Type: BugReporter.RuntimeException",
                                           "Message: Dummy Exception to get stack trace.", "Error Number: 0",
                                           "", "Lintor Studio Backtrace:", "frame one", "frame two", ""}));
    EXPECT_EQ(lines.mid(lines.size() - 4), (QStringList{"System Backtrace:", "bt one", "bt two", ""}));
    // Every line but the system backtrace's four reached the debug log, in order.
    EXPECT_EQ(echoed, lines.mid(0, lines.size() - 4));
}

TEST(Details, TheRealSystemGivesPlausibleFigures) {
    SystemProbe probe;
    const DetailsInput in = gatherDetails(probe, QStringLiteral("why"), nullptr, {});
    EXPECT_GT(in.system.physicalRam, 0);
    EXPECT_GT(in.memory.workingSet, 0);
    EXPECT_GT(in.memory.totalPhysical, 0);
    EXPECT_GT(in.system.processorCount, 0);
    EXPECT_EQ(in.applicationState, QStringLiteral("-not used-"));
    // Stops the test here when there is no value, because the next line dereferences the optional.
    ASSERT_TRUE(in.executable.has_value());
    EXPECT_GT(in.executable->size, 0);
}

// The probe reads the interface list straight from the system; Qt's own
// reading of it is the yardstick for the texts and their order.
TEST(Details, TheRealInterfacesAreListedAsQtListsThem) {
    QStringList expected;
    // One line per address: an interface with two addresses gives two lines with the same hardware
    // address, one without addresses gives none.
    for (const QNetworkInterface& item : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : item.addressEntries())
            expected << entry.ip().toString() + '/' + entry.netmask().toString() + ", " +
                            item.hardwareAddress();
    QStringList listed;
    SystemProbe probe;
    for (const InterfaceFigures& figures : probe.interfaces())
        listed << figures.address + '/' + figures.mask + ", " + figures.mac;
    // Requires an IPv4 loopback address on the machine, and keeps two empty lists from passing as
    // equal.
    EXPECT_TRUE(listed.contains(QStringLiteral("127.0.0.1/255.0.0.0, 00:00:00:00:00:00")));
    // Comparing the joined texts makes order and repeated entries count too.
    EXPECT_EQ(listed.join('\n').toStdString(), expected.join('\n').toStdString());
}

}  // namespace
}  // namespace BugReporter
