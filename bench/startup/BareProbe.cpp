// The yardstick: a bare Qt Widgets window, shown, then "ready <peak RSS kB>".
#include <sys/resource.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(840, 532);
    window.show();
    QTimer::singleShot(0, [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("ready %ld\n", usage.ru_maxrss);
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
