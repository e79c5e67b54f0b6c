// Start-up time to the main window shown with both lists loaded, against
// the local stand-in, beside a bare Qt Widgets window started the same way.
// Each repetition starts the program afresh (after one untimed start); the
// time runs from process start to its "ready" line. Peak RSS is reported as a counter (kB).
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace {

QString standinPath() {
    const QString fromEnv = qEnvironmentVariable("QUORVANE_STANDIN");
    return fromEnv.isEmpty() ? QStringLiteral(QUORVANE_STANDIN_PATH) : fromEnv;
}

// The stand-in for the whole run, with the environment that points at it.
class Standin {
public:
    Standin() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(standinPath(),
                       {"--port", "0", "--data", data_.path(), "--site", QStringLiteral(QUORVANE_SITE_DIR)});
        QDeadlineTimer deadline(20000);
        // A busy machine may take seconds to print the first line: wait for
        // it until the deadline, not only one read's time.
        while (!deadline.hasExpired() && port_ == 0 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(1000);
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("listening on ")) port_ = line.mid(line.lastIndexOf(':') + 1).toInt();
            }
        }
        const QString url = QStringLiteral("https://127.0.0.1:%1").arg(port_);
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QUORVANE_IDENTITY_URL", "QUORVANE_TOKEN_URL", "QUORVANE_DATABASE_URL",
                                 "QUORVANE_SITE_URL", "QUORVANE_ANALYTICS_URL"})
            env_.insert(name, url);
        env_.insert("QUORVANE_CA_FILE", data_.path() + "/ca.pem");
        env_.insert("XDG_DATA_HOME", home_.path());
        if (!env_.contains("DISPLAY")) env_.insert("QT_QPA_PLATFORM", "offscreen");
    }
    ~Standin() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    bool running() const { return port_ > 0; }
    const QProcessEnvironment& environment() const { return env_; }

private:
    QTemporaryDir data_;
    QTemporaryDir home_;  // kept for the run: later starts are not first starts
    QProcess process_;
    int port_ = 0;
    QProcessEnvironment env_;
};

Standin& standin() {
    static Standin instance;
    return instance;
}

// QUORVANE_PROBE names another build's probe, to time two builds side by side.
QString programPath() {
    const QString fromEnv = qEnvironmentVariable("QUORVANE_PROBE");
    return fromEnv.isEmpty() ? QStringLiteral(QUORVANE_PROBE_PATH) : fromEnv;
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Starts the program, waits for "ready", returns seconds and peak RSS.
bool startOnce(const QString& program, double& seconds, long& rssKb) {
    QProcess child;
    QProcessEnvironment environment = standin().environment();
    // With QUORVANE_PROBE_PHASES set, the probes print their phases on
    // stderr, timed from this stamp.
    if (environment.contains("QUORVANE_PROBE_PHASES"))
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    environment.insert("QUORVANE_PROBE_T0", QString::number(monotonicNs()));
    child.setProcessEnvironment(environment);
    child.start(program, {});
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        child.waitForReadyRead(1000);
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("ready ")) {
                seconds = clock.nsecsElapsed() / 1e9;
                rssKb = line.mid(6).toLong();
                child.waitForFinished(10000);
                return true;
            }
        }
        if (child.state() == QProcess::NotRunning && !child.canReadLine()) break;
    }
    child.kill();
    child.waitForFinished();
    return false;
}

// One start of each program first, untimed: the first start of a run signs
// up the guest account and warms the file cache; the timed starts are the
// usual ones.
bool warmedUp(const QString& program) {
    static QStringList warmed;
    if (warmed.contains(program)) return true;
    double seconds = 0;
    long rss = 0;
    if (!startOnce(program, seconds, rss)) return false;
    warmed << program;
    return true;
}

// The stand-in runs and each program has had its untimed start; otherwise
// the benchmark is skipped with the reason.
bool readyToTime(benchmark::State& state, const QStringList& programs) {
    if (!standin().running()) {
        state.SkipWithError("the stand-in did not start");
        return false;
    }
    for (const QString& program : programs) {
        if (!warmedUp(program)) {
            state.SkipWithError("a program did not report ready");
            return false;
        }
    }
    return true;
}

void runStartup(benchmark::State& state, const QString& program) {
    if (!readyToTime(state, {program})) return;
    long rss = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!startOnce(program, seconds, rss)) {
            state.SkipWithError("the program did not report ready");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_rss_MB"] = static_cast<double>(rss) / 1024.0;
}

void BM_StartupBareWindow(benchmark::State& state) { runStartup(state, QStringLiteral(BARE_PROBE_PATH)); }
void BM_StartupMainWindow(benchmark::State& state) { runStartup(state, programPath()); }

// The two programs started back to back in each repetition, so that a
// machine whose load drifts during the run slows both alike. The time is
// the main window's; "x_bare" is its start over the bare window's.
void BM_StartupPaired(benchmark::State& state) {
    const QString bare = QStringLiteral(BARE_PROBE_PATH);
    const QString program = programPath();
    if (!readyToTime(state, {bare, program})) return;
    for (auto _ : state) {
        double bareSeconds = 0;
        double programSeconds = 0;
        long rss = 0;
        if (!startOnce(bare, bareSeconds, rss) || !startOnce(program, programSeconds, rss)) {
            state.SkipWithError("a program did not report ready");
            return;
        }
        state.SetIterationTime(programSeconds);
        state.counters["x_bare"] = programSeconds / bareSeconds;
    }
}

// One start per repetition; the median is the figure to compare (a start
// now and then is slowed by the machine, which the mean would carry).
BENCHMARK(BM_StartupBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupPaired)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
