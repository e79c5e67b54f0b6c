// The log window with a long in-memory log (the engine keeps the last
// 50,000 lines): the first render, and a refresh after 100 more, beside a
// plain QPlainTextEdit given the same text in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <memory>

#include "analytics/LogToAnalytics.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "ui/timer/LogViewSync.h"
#include "ui/timer/vlLog.h"

namespace {

constexpr int kLongLog = 100000;
constexpr int kNewLines = 100;

core::Quorvane_Engine& engine() { return *core::App::instance()->Engine; }

void logLines(int count) {
    static int next = 0;
    for (int i = 0; i < count; ++i, ++next)
        engine().Log(QStringLiteral("APP"),
                     QStringLiteral("GetSessionDetails(2026-05-04,10:00:00) line %1").arg(next), false);
}

// The app object with a real engine in a temporary data home, its log filled once.
void setUpLog() {
    static bool done = false;
    if (done) return;
    done = true;
    static QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    core::EngineParts parts;
    parts.makeAnalytics = [](analytics::AnalyticsHost&) {
        return std::unique_ptr<analytics::LogToAnalytics>();
    };
    parts.addEvent = [](const QString&, const QString&, const QString&, const QString&) {};
    parts.transformProcessType = [](int) { return 0; };
    core::App* app = core::App::_NewAppInstance();
    app->Engine = std::make_unique<core::Quorvane_Engine>(parts);
    logLines(kLongLog - static_cast<int>(engine().AppLog().size()));
}

void BM_LogWindowFirstRender(benchmark::State& state) {
    setUpLog();
    for (auto _ : state) {
        auto window = std::make_unique<ui::vlLog>();
        window->RenderLog();
        benchmark::DoNotOptimize(window->txtLog()->document()->blockCount());
    }
    state.counters["lines"] = static_cast<double>(engine().AppLog().size());
}
BENCHMARK(BM_LogWindowFirstRender)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LogWindowAppend100(benchmark::State& state) {
    setUpLog();
    auto window = std::make_unique<ui::vlLog>();
    window->show();
    window->RenderLog();
    for (auto _ : state) {
        state.PauseTiming();
        logLines(kNewLines);
        state.ResumeTiming();
        window->RenderLog();
    }
    state.counters["lines"] = static_cast<double>(engine().AppLog().size());
}
BENCHMARK(BM_LogWindowAppend100)->Unit(benchmark::kMillisecond)->Iterations(20);

// An unchanged log: what every 10-second tick costs while nothing is logged.
void BM_LogWindowUnchangedRefresh(benchmark::State& state) {
    setUpLog();
    auto window = std::make_unique<ui::vlLog>();
    window->RenderLog();
    for (auto _ : state) window->RenderLog();
}
BENCHMARK(BM_LogWindowUnchangedRefresh)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlainTextEditFill(benchmark::State& state) {
    setUpLog();
    const QString text = ui::renderLogText(engine().AppLog());
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setPlainText(text);
        benchmark::DoNotOptimize(edit.document()->blockCount());
    }
}
BENCHMARK(BM_PlainTextEditFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 100 new lines given to a plain edit by rebuilding all of its text.
void BM_PlainTextEditRebuildAfter100(benchmark::State& state) {
    setUpLog();
    QPlainTextEdit edit;
    edit.show();
    for (auto _ : state) {
        state.PauseTiming();
        logLines(kNewLines);
        const QString text = ui::renderLogText(engine().AppLog());
        state.ResumeTiming();
        edit.setPlainText(text);
    }
}
BENCHMARK(BM_PlainTextEditRebuildAfter100)->Unit(benchmark::kMillisecond)->Iterations(5);

// A plain edit given the log's text and scrolled to its end, as the window
// ends up; the time it takes, in nanoseconds.
qint64 plainEditFillNs(const QString& text) {
    QElapsedTimer clock;
    clock.start();
    QPlainTextEdit edit;
    edit.setPlainText(text);
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
    benchmark::DoNotOptimize(edit.document()->blockCount());
    return clock.nsecsElapsed();
}

qint64 logWindowFirstRenderNs() {
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<ui::vlLog>();
    window->RenderLog();
    benchmark::DoNotOptimize(window->txtLog()->document()->blockCount());
    window.reset();
    return clock.nsecsElapsed();
}

// The window's first render and a plain edit's fill back to back in each
// repetition, so that a machine whose load drifts slows both alike; each goes
// first in every other repetition, since the second finds the heap the first
// one grew. The time is the window's; "x_plain" is the window's time over the
// plain edit's.
void BM_LogWindowFirstRenderPaired(benchmark::State& state) {
    setUpLog();
    const QString text = ui::renderLogText(engine().AppLog());
    static int repetition = 0;
    for (auto _ : state) {
        qint64 plainNs = 0;
        qint64 windowNs = 0;
        if (repetition++ % 2 == 0) {
            plainNs = plainEditFillNs(text);
            windowNs = logWindowFirstRenderNs();
        } else {
            windowNs = logWindowFirstRenderNs();
            plainNs = plainEditFillNs(text);
        }
        state.SetIterationTime(windowNs / 1e9);
        state.counters["x_plain"] = static_cast<double>(windowNs) / static_cast<double>(plainNs);
    }
    state.counters["lines"] = static_cast<double>(engine().AppLog().size());
}
BENCHMARK(BM_LogWindowFirstRenderPaired)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(12)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
