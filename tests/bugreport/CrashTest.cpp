#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ChildProcesses.h"
#include "EventWait.h"
#include "ScopedVariable.h"
#include "StandinProcess.h"
#include "TempDataHome.h"
#include "bugreport/BugReporterTexts.h"

namespace BugReporter {
namespace {

using testing_support::ScopedVariable;

// A virtual X display of the test's own, for as long as the object lives.
class VirtualDisplay {
public:
    VirtualDisplay() {
        // The server picks a free display number and writes it to its output.
        // It stays as it is when its last client leaves, as a desktop's
        // display does. By default it resets then, closing any connection
        // that had just come in: the form, starting as the crashed run's
        // window count ended, now and then could not connect on a busy
        // machine.
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        testing_support::tieToThisProcess(server_);
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        static_cast<void>(testing_support::waitUntilWithoutEvents(
            [&] {
                server_.waitForReadyRead(0);  // reads what has come, waiting for nothing
                return server_.canReadLine() || server_.state() == QProcess::NotRunning;
            },
            testing_support::kProcessWaitMs));
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty()) name_ = ":" + number;
        if (name_.isEmpty()) problem_ = "Xvfb did not start: " + server_.readAllStandardError();
    }
    ~VirtualDisplay() {
        server_.terminate();
        if (!server_.waitForFinished(testing_support::kProcessWaitMs)) server_.kill();
        server_.waitForFinished();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when the server did not start.
    const QByteArray& name() const { return name_; }
    const QByteArray& problem() const { return problem_; }

private:
    QProcess server_;
    QByteArray name_;
    QByteArray problem_;
};

// The probe crashes for real; its crash starts the probe again in report
// mode, whose form sends by itself after a moment.
class RealCrash : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString(); }

    // Runs the probe with arguments; its exit status, or -1 when it did not
    // end normally.
    int runProbe(const QStringList& arguments, QByteArray* output) {
        QProcess probe;
        startProbe(probe, arguments);
        return finishProbe(probe, output);
    }

    static void startProbe(QProcess& probe, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The address sanitizer gives every thread an alternate signal stack
        // of its own; the program must not lean on that.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":use_sigaltstack=0"));
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(QUORVANE_CRASH_PROBE), arguments);
    }

    // Its exit status, or -1 when it did not end normally (or stopped
    // making progress, which the output then says).
    static int finishProbe(QProcess& probe, QByteArray* output) {
        const qint64 pid = probe.processId();
        const ::testing::AssertionResult ended = testing_support::waitFor(
            "the probe to end",
            [&] {
                probe.waitForFinished(0);  // takes in what has come, waiting for nothing
                return probe.state() == QProcess::NotRunning;
            },
            testing_support::kProcessWaitMs, [pid] { return testing_support::processState(pid); }, {},
            testing_support::Events::Held);
        if (!ended) {
            probe.kill();
            probe.waitForFinished();
            *output += probe.readAll() + "\n" + QByteArray(ended.message());
            return -1;
        }
        *output += probe.readAll();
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

    // The report's one new entry since `before`, or an empty object.
    QJsonObject newReport(qsizetype before, const char* name, const QByteArray& output) {
        const QJsonArray reports = standin.reports();
        EXPECT_EQ(reports.size(), before + 1) << name << "\n" << output.constData();
        return reports.size() == before + 1 ? reports.last().toObject() : QJsonObject();
    }

    static QString detailsValue(const QString& text, const QString& label) {
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(label)) return line.mid(label.size());
        }
        return {};
    }

    static unsigned folderMode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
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

// With other threads running: an abort inside the allocator, which holds
// its arena lock, must not stop the reporter from starting; a crash and a
// stack overflow on a worker thread are reported like one on the main
// thread. The details describe the crashed program, not the reporter.
TEST_F(RealCrash, ThreadedCrashesEndInOneReportEach) {
    struct Case {
        const char* how;
        const char* reasonPattern;
    };
    const Case cases[] = {
        {"double-free", "^SIGABRT at 0$"},
        {"worker-write", "^SIGSEGV at 10$"},
        {"worker-overflow", "^SIGSEGV at [0-9A-F]+$"},
    };
    for (const Case& c : cases) {
        const qsizetype before = standin.reports().size();
        QByteArray output;
        EXPECT_EQ(runProbe({QString::fromLatin1(c.how)}, &output), 1) << c.how << "\n" << output.constData();
        const QJsonObject report = newReport(before, c.how, output);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.reasonPattern))
                        .match(report["reason"].toString())
                        .hasMatch())
            << c.how << ": " << report["reason"].toString().toStdString();
        EXPECT_EQ(detailsValue(report["text"].toString(), QStringLiteral("CommandLine: ")),
                  QStringLiteral(QUORVANE_CRASH_PROBE " ") + QLatin1String(c.how))
            << c.how;
    }
    EXPECT_EQ(folderMode(dataHome.programFolder()), 0700u);
}

// A crash of the main thread leaves its windows on screen, never drawn
// again, over the form; one that stays on top would hide it. The display
// connection is ended before the form is started, which takes them all
// away. A crash on another thread leaves it: the main thread still runs.
TEST_F(RealCrash, AMainThreadCrashEndsTheDisplayConnectionBeforeTheFormStarts) {
    const struct {
        const char* how;
        const char* seenByTheForm;
    } cases[] = {
        {"write", "display connection: ended"},
        {"throw", "display connection: ended"},
        {"worker-write", "display connection: open"},
    };
    for (const auto& c : cases) {
        int sockets[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        const ScopedVariable display("QUORVANE_PROBE_DISPLAY_FD", QByteArray::number(sockets[1]));
        const qsizetype before = standin.reports().size();
        QByteArray output;
        EXPECT_EQ(runProbe({QString::fromLatin1(c.how)}, &output), 1) << c.how << "\n" << output.constData();
        ::close(sockets[1]);
        EXPECT_TRUE(output.contains(c.seenByTheForm)) << c.how << "\n" << output.constData();
        newReport(before, c.how, output);
        // This end sees the stand-in connection's end only once the probe,
        // its last holder, is gone either way; what the form saw is above.
        char byte = 0;
        EXPECT_EQ(::recv(sockets[0], &byte, 1, MSG_DONTWAIT), 0) << c.how;
        ::close(sockets[0]);
    }
}

// The same on a real display: a private virtual one, on which the probe
// shows its main window and the timer pinned on top, then crashes on the
// main thread. The crash hooks hold the program's own display connection,
// so its windows are gone by the time the form starts; without it they
// would stay on screen, undrawn, for as long as the form is open.
TEST_F(RealCrash, OnARealDisplayTheCrashedRunsWindowsAreGoneBeforeTheFormStarts) {
    const VirtualDisplay screen;
    ASSERT_FALSE(screen.name().isEmpty()) << screen.problem().constData();
    const ScopedVariable display("DISPLAY", screen.name());
    const ScopedVariable platform("QT_QPA_PLATFORM", "xcb");
    const ScopedVariable count("QUORVANE_PROBE_COUNT_WINDOWS", "1");
    const qsizetype before = standin.reports().size();
    QByteArray output;
    EXPECT_EQ(runProbe({QStringLiteral("windows-write")}, &output), 1) << output.constData();
    EXPECT_TRUE(output.contains("ready")) << output.constData();
    EXPECT_TRUE(output.contains("windows left by the crashed run: 0")) << output.constData();
    newReport(before, "windows-write", output);
}

// A crash signal another process sends carries its sender's ids where a
// fault's address would be: the reason shows no address. The folder the
// hooks find open to others is narrowed, and the working set reported is
// the crashed program's.
TEST_F(RealCrash, ASignalSentFromOutsideShowsNoAddress) {
    ASSERT_TRUE(QDir().mkpath(dataHome.programFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(dataHome.programFolder()).constData(), 0755), 0);
    const ScopedVariable resident("QUORVANE_PROBE_RESIDENT_MB", "384");
    struct Case {
        int signal;
        bool queued;
        const char* reason;
    };
    for (const Case& c : {Case{SIGSEGV, false, "SIGSEGV at 0"}, Case{SIGBUS, true, "SIGBUS at 0"}}) {
        const qsizetype before = standin.reports().size();
        QProcess probe;
        startProbe(probe, {QStringLiteral("wait")});
        QByteArray output;
        static_cast<void>(testing_support::waitUntilWithoutEvents(
            [&] {
                probe.waitForReadyRead(0);
                output += probe.readAll();
                return output.contains("ready\n") || probe.state() == QProcess::NotRunning;
            },
            testing_support::kProcessWaitMs));
        ASSERT_TRUE(output.contains("ready\n")) << output.constData();
        const auto pid = static_cast<pid_t>(probe.processId());
        if (c.queued) {
            sigval value{};
            value.sival_int = 0x318b;
            ASSERT_EQ(::sigqueue(pid, c.signal, value), 0);
        } else {
            ASSERT_EQ(::kill(pid, c.signal), 0);
        }
        EXPECT_EQ(finishProbe(probe, &output), 1) << c.reason << "\n" << output.constData();
        const QJsonObject report = newReport(before, c.reason, output);
        EXPECT_EQ(report["reason"].toString(), QLatin1String(c.reason));
        const QString workingSet =
            detailsValue(report["text"].toString(), QStringLiteral("Working Set Size: "));
        ASSERT_TRUE(workingSet.endsWith(QStringLiteral(" MB"))) << workingSet.toStdString();
        EXPECT_GE(workingSet.chopped(3).toInt(), 384) << workingSet.toStdString();
    }
    EXPECT_EQ(folderMode(dataHome.programFolder()), 0700u);
}

TEST_F(RealCrash, ReportModeSendsARecordInTheDataFolderAndDeletesIt) {
    ASSERT_TRUE(QDir().mkpath(dataHome.programFolder()));
    const QString log = QDir(dataHome.programFolder()).filePath(QStringLiteral("vlQuorvane.log"));
    const QByteArray before = "[APP] [2026-01-01 10:00:00] an earlier run\n";
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::WriteOnly));
    logFile.write(before + "[APP] [2026-01-01 10:00:05] the crashed run\n  and its second line\n");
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
    // A message of several lines stays one element.
    EXPECT_EQ(lines.mid(logStart),
              (QStringList{"Log: ", "[2026-01-01 10:00:05] the crashed run\n  and its second line", ""}));
}

// After a refused upload the saved report holds the lines logged about the
// refusal, the reply of several lines as one message.
TEST_F(RealCrash, ReportModeSavesTheLinesOfARefusedUpload) {
    ASSERT_TRUE(QDir().mkpath(dataHome.programFolder()));
    const QString path = QDir(dataHome.programFolder()).filePath(QStringLiteral("crash-78.record"));
    ASSERT_NO_FATAL_FAILURE(writeRecord(path,
                                        "quorvane crash record 1\nreason: SIGSEGV at 10\npid: "
                                        "78\nlog-offset: 0\nmessage: \nbacktrace:\nf\n"));
    ASSERT_TRUE(standin.failNext(1, 200, "Not stored\nsecond reply line"));
    QTemporaryDir saveFolder;
    const QString savePath = QDir(saveFolder.path()).filePath(QStringLiteral("Report.txt"));
    const ScopedVariable saveTo("QUORVANE_PROBE_SAVE_PATH", QFile::encodeName(savePath));

    QByteArray output;
    EXPECT_EQ(runProbe({QStringLiteral("--bug-report"), path}, &output), 0) << output.constData();
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << output.constData();
    const QString text = QString::fromUtf8(saved.readAll());
    const qsizetype log = text.indexOf(QStringLiteral("\nLog: \n"));
    ASSERT_GE(log, 0) << text.toStdString();
    const QString logPart = text.mid(log);
    EXPECT_TRUE(logPart.contains(
        QRegularExpression(QStringLiteral("\n\\[[-0-9 :]+\\] Bad response from bug reporting system\n"))))
        << logPart.toStdString();
    EXPECT_TRUE(logPart.contains(
        QRegularExpression(QStringLiteral("\n\\[[-0-9 :]+\\] Not stored\nsecond reply line\n"))))
        << logPart.toStdString();
    // The crashed process is not this run's parent: no process is described.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nCommandLine: \r?\n")).match(text).hasMatch())
        << text.toStdString();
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
