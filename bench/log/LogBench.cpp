// Cost of one log line (open, append, close, in-memory copy, secret masking)
// beside a plain stdio loop that opens, appends and closes per line.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "core/EngineLog.h"

namespace {

constexpr int kLines = 10000;

const char kMessage[] = "GetSessions: /members/uid-123/sessions.json?auth=***&orderBy=\"$key\" ok";

void EngineLogLines(benchmark::State& state) {
    QTemporaryDir dir;
    const QString message = QString::fromLatin1(kMessage);
    for (auto _ : state) {
        // Removing the old file and opening the log stay off the clock, and each iteration starts
        // with an empty file. The log's destructor runs at the end of the loop body, so it is
        // timed.
        state.PauseTiming();
        QFile::remove(dir.filePath("vlQuorvane.log"));
        core::EngineLog log(dir.filePath("vlQuorvane.log"));
        state.ResumeTiming();
        for (int i = 0; i < kLines; ++i) log.Log(QStringLiteral("APP"), message, false);
        benchmark::DoNotOptimize(log.lineCount());
    }
    // Counting lines and not iterations makes the reported rate lines per second, comparable
    // between the two benchmarks.
    state.SetItemsProcessed(state.iterations() * kLines);
}

void PlainStdioLines(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("plain.log").toLocal8Bit();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(path.constData());
        state.ResumeTiming();
        for (int i = 0; i < kLines; ++i) {
            // The same work per line: a local time stamp, then one append.
            char stamp[64];
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // The stamp comes to 28 characters, as in "[APP] [2026-01-01 10:00:00] ", well within
            // the 64 bytes.
            std::strftime(stamp, sizeof stamp, "[APP] [%Y-%m-%d %H:%M:%S] ", &local);
            std::FILE* file = std::fopen(path.constData(), "a");
            // stdio gathers the three pieces in its buffer, so the line reaches the file as one
            // append when fclose flushes it.
            std::fputs(stamp, file);
            std::fputs(kMessage, file);
            std::fputs("\n", file);
            std::fclose(file);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(EngineLogLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PlainStdioLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
