// The yardstick: a bare Qt Widgets window, shown, then "ready <peak RSS kB>".
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

// Milliseconds since the launcher's stamp (CLOCK_MONOTONIC ns in
// QUORVANE_PROBE_T0); phases go to stderr when QUORVANE_PROBE_PHASES is set.
static void phase(const char* name) {
    if (!qEnvironmentVariableIsSet("QUORVANE_PROBE_PHASES")) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 t0 = qEnvironmentVariable("QUORVANE_PROBE_T0").toLongLong();
    std::fprintf(stderr, "%s %.1f ms\n", name, (qint64(now.tv_sec) * 1000000000 + now.tv_nsec - t0) / 1e6);
}

int main(int argc, char** argv) {
    phase("main");
    QApplication application(argc, argv);
    phase("application");
    QMainWindow window;
    window.resize(840, 532);
    window.show();
    QTimer::singleShot(0, [] {
        phase("ready");
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("ready %ld\n", usage.ru_maxrss);
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
