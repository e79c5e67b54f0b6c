// The report's cost with a long log: the diagnostics block (SetDetails'
// work) plus MakeReport over a 100,000-line log, beside the least any report
// must do (copying the log lines into a list). And a crash handler's work up
// to the moment the reporter process exists (record written, process
// forked), beside a bare fork.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "bugreport/CrashHooks.h"
#include "bugreport/ReportDetails.h"
#include "bugreport/ReportText.h"

namespace {

constexpr int kLogLines = 100000;

QStringList longLog() {
    QStringList log;
    log.reserve(kLogLines);
    for (int i = 0; i < kLogLines; ++i)
        log << QStringLiteral("[2026-01-01 10:00:00] GetSessions: /members/uid-123/sessions.json ok, line %1")
                   .arg(i);
    return log;
}

void MakeReportWithDetails(benchmark::State& state) {
    const QStringList log = longLog();
    BugReporter::SystemProbe probe;
    for (auto _ : state) {
        const BugReporter::DetailsInput input =
            BugReporter::gatherDetails(probe, QStringLiteral("SIGSEGV at 10"), nullptr, {});
        BugReporter::ReportFields fields;
        fields.reason = QStringLiteral("SIGSEGV at 10");
        fields.description = QStringLiteral("line one\nline two");
        fields.details = BugReporter::joinDetails(BugReporter::detailsLines(input, {}));
        const QStringList report = BugReporter::MakeReport(fields, log);
        benchmark::DoNotOptimize(report.size());
    }
}

void CopyLogLinesOnly(benchmark::State& state) {
    const QStringList log = longLog();
    for (auto _ : state) {
        QStringList report;
        report.reserve(log.size() + 64);
        report << log;
        benchmark::DoNotOptimize(report.size());
    }
}

void reap(pid_t child) {
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
}

void CrashHandlerUntilReporterStarts(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t child = BugReporter::CrashHooks::writeRecordAndStartReporter("SIGSEGV at 10");
        state.PauseTiming();
        reap(child);
        state.ResumeTiming();
    }
    QFile::remove(BugReporter::CrashHooks::recordPath());
}

void BareFork(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        state.PauseTiming();
        reap(child);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(MakeReportWithDetails)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CopyLogLinesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(CrashHandlerUntilReporterStarts)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BareFork)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

int main(int argc, char** argv) {
    // The reporter the crash handler starts is this program again: it ends at once.
    if (argc > 1 && std::strcmp(argv[1], "--bug-report") == 0) return 0;
    QCoreApplication app(argc, argv);
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    BugReporter::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
