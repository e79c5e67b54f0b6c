#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QProcess>

#include "ScopedVariable.h"
#include "StandinProcess.h"
#include "TempDataHome.h"
#include "bugreport/BugReporterTexts.h"

namespace BugReporter {
namespace {

using testing_support::ScopedVariable;

// The probe crashes for real; its crash starts the probe again in report
// mode, whose form sends by itself after a moment.
class RealCrash : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }

    // Runs the probe with arguments; its exit status, or -1 when it did not
    // end normally.
    int runProbe(const QStringList& arguments, QByteArray* output) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(QUORVANE_CRASH_PROBE), arguments);
        if (!probe.waitForFinished(90000)) {
            probe.kill();
            probe.waitForFinished();
            return -1;
        }
        *output = probe.readAll();
        return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    }

    // Writes an owner-only crash record at path.
    static void writeRecord(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    testing_support::TempDataHome dataHome;
    testing_support::StandinProcess standin;
    testing_support::ScopedStandinEnvironment environment{standin};
    ScopedVariable hosts{"QUORVANE_REPORT_PROBE_HOSTS", "localhost,localhost,localhost,localhost,localhost"};
    ScopedVariable autoSend{"QUORVANE_REPORT_AUTOSEND_MS", "300"};
    ScopedVariable platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(RealCrash, EachWayEndsInOneReportAtTheStandin) {
    struct Case {
        const char* how;
        const char* reason;
        const char* extra;  // a line the report must hold besides the usual ones
    };
    const Case cases[] = {
        {"write", "SIGSEGV at 10", "System Backtrace:"},
        {"throw", "C++ exception", "System Backtrace:"},
        {"fatal", "SIGABRT at 0", "Fatal message: probe fatal message \xC3\xA9"},
    };
    int reportsBefore = 0;
    for (const Case& c : cases) {
        QByteArray output;
        EXPECT_EQ(runProbe({QString::fromLatin1(c.how)}, &output), 1) << c.how << "\n" << output.constData();
        const QJsonArray reports = standin.reports();
        ASSERT_EQ(reports.size(), reportsBefore + 1) << c.how << "\n" << output.constData();
        reportsBefore = static_cast<int>(reports.size());
        const QJsonObject report = reports.last().toObject();
        EXPECT_EQ(report["reason"].toString(), QString::fromUtf8(c.reason)) << c.how;
        const QString text = report["text"].toString();
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.first(), QStringLiteral("Reason: ") + BugReporterTexts::kReasonException() +
                                     QString::fromUtf8(c.reason))
            << c.how;
        for (const QString& expected : {QStringLiteral("Details:"), QStringLiteral("-not used-"),
                                        QStringLiteral("Network Intefaces:"), QString::fromUtf8(c.extra)})
            EXPECT_TRUE(lines.contains(expected)) << c.how << ": " << expected.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("] probe: crashing by ") + QLatin1String(c.how))) << c.how;
        // The report's log holds this run's lines only, without their category.
        EXPECT_FALSE(text.contains(QStringLiteral("[APP]"))) << c.how;
        const QStringList left = QDir(dataHome.programFolder())
                                     .entryList({QStringLiteral("*.record")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << c.how << ": " << left.join(' ').toStdString();
    }
}

TEST_F(RealCrash, ReportModeSendsARecordInTheDataFolderAndDeletesIt) {
    ASSERT_TRUE(QDir().mkpath(dataHome.programFolder()));
    const QString log = QDir(dataHome.programFolder()).filePath(QStringLiteral("vlQuorvane.log"));
    const QByteArray before = "[APP] [2026-01-01 10:00:00] an earlier run\n";
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::WriteOnly));
    logFile.write(before + "[APP] [2026-01-01 10:00:05] the crashed run\n");
    logFile.close();
    const QString path = QDir(dataHome.programFolder()).filePath(QStringLiteral("crash-77.record"));
    ASSERT_NO_FATAL_FAILURE(writeRecord(
        path, "quorvane crash record 1\nreason: SIGBUS at 7F\npid: 77\nlog-offset: " +
                  QByteArray::number(before.size()) + "\nmessage: \nbacktrace:\nframe one\nframe two\n"));

    QByteArray output;
    EXPECT_EQ(runProbe({QStringLiteral("--bug-report"), path}, &output), 0) << output.constData();
    EXPECT_FALSE(QFile::exists(path));
    const QJsonArray reports = standin.reports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].toObject()["reason"].toString(), QStringLiteral("SIGBUS at 7F"));
    const QStringList lines = reports[0].toObject()["text"].toString().split(QStringLiteral("\r\n"));
    const qsizetype trace = lines.indexOf(QStringLiteral("System Backtrace:"));
    ASSERT_GE(trace, 0);
    EXPECT_EQ(lines.mid(trace, 4), (QStringList{"System Backtrace:", "frame one", "frame two", ""}));
    // The dummy exception is made only when the crash brought no backtrace.
    EXPECT_FALSE(lines.contains(QStringLiteral("Lintor Studio Backtrace:")));
    const qsizetype logStart = lines.indexOf(QStringLiteral("Log: "));
    ASSERT_GE(logStart, 0);
    EXPECT_EQ(lines.mid(logStart), (QStringList{"Log: ", "[2026-01-01 10:00:05] the crashed run", ""}));
}

TEST_F(RealCrash, ReportModeRefusesARecordOutsideTheDataFolder) {
    QTemporaryDir elsewhere;
    const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("crash-1.record"));
    ASSERT_NO_FATAL_FAILURE(writeRecord(
        path,
        "quorvane crash record 1\nreason: SIGSEGV at 10\npid: 1\nlog-offset: 0\nmessage: \nbacktrace:\n"));
    // The probe shows no real boxes: their texts go to its output.
    QByteArray output;
    EXPECT_EQ(runProbe({QStringLiteral("--bug-report"), path}, &output), 2) << output.constData();
    EXPECT_TRUE(output.contains(
        "[box] The crash report cannot be shown: the record is not in the program's data folder."))
        << output.constData();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(standin.reports().isEmpty());
}

}  // namespace
}  // namespace BugReporter
