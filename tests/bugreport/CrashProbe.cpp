// A small program that starts like Quorvane (same start-up, same crash
// hooks, same engine) and then crashes the way its first argument names:
// "write" (a bad memory write), "throw" (an uncaught exception), "fatal"
// (a fatal Qt message), "double-free" (the C library's allocator aborts
// while it holds its arena lock), "worker-write" and "worker-overflow" (a
// bad write and a stack overflow on a worker thread) or "wait" (prints
// "ready" and waits for a signal from outside). Every way but the first
// three has a worker thread running. "windows" shows the main window and
// the session timer pinned on top, prints "ready" and runs the event loop
// until a signal from outside (for looking at the hand-over on a display);
// "windows-write" shows them too and then crashes by a bad write. Like the program, "--bug-report
// RECORD" shows the report form for a recorded crash; its boxes are not
// shown but written to its output, and a save goes to
// QUORVANE_PROBE_SAVE_PATH. QUORVANE_PROBE_DISPLAY_FD names an inherited
// socket that stands in for the display connection (the headless platform
// has none); report mode prints whether the crash had ended it by the time
// the form was started. With QUORVANE_PROBE_COUNT_WINDOWS set, report mode
// first waits a while for the windows on the display (a private one: only
// the crashed run's can be there yet) to go, and prints how many stayed.
// Built for the tests only.
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/ProgramStart.h"
#include "bugreport/CrashHooks.h"
#include "bugreport/ui/BugReporter.h"
#include "bugreport/ui/ReportMode.h"
#include "core/Quorvane_Engine.h"
#include "core/widgets/App.h"
#include "platform/BackgroundWork.h"
#include "platform/Dialogs.h"
#include "platform/MessageBoxResponder.h"
#include "ui/timer/vlTimer.h"

// The C library's own allocator, which the sanitizers leave alone.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

void badWrite() {
    volatile int* address = reinterpret_cast<volatile int*>(0x10);
    *address = 1;
}

// Never reached: keeps the compiler from seeing an endless recursion.
volatile int deepest = -1;

// Deep enough to overflow any thread's stack.
int overflow(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest) return 0;
    return overflow(depth + 1) + frame[0];
}

// A chunk too large for the per-thread caches is freed under its arena's
// lock; its second free is caught there and aborts with the lock held.
void doubleFree() {
    void* chunk = __libc_malloc(4096);
    void* guard = __libc_malloc(4096);  // keeps the chunk from joining the top
    __libc_free(chunk);
    __libc_free(chunk);
    __libc_free(guard);
}

// Runs on the way's worker thread, or does nothing there.
void onWorker(const char* how) {
    if (std::strcmp(how, "worker-write") == 0) badWrite();
    if (std::strcmp(how, "worker-overflow") == 0) std::printf("%d\n", overflow(0));
}

// The windows shown on the display this process names, or -1 without one.
int shownWindows(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree == nullptr) return -1;
    int shown = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) ++shown;
        std::free(attributes);
    }
    std::free(tree);
    return shown;
}

// Waits for the crashed run's windows to go, saying how many are shown
// whenever that changes: if they stay, the test's wait on this process
// stalls and ends it. Prints how many were left.
void reportWindowsLeft() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    int shown = -1;
    if (!xcb_connection_has_error(connection)) {
        int said = 0;
        while ((shown = shownWindows(connection)) > 0) {
            if (shown != said) {
                std::printf("windows still shown: %d\n", shown);
                std::fflush(stdout);
                said = shown;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    xcb_disconnect(connection);
    std::printf("windows left by the crashed run: %d\n", shown);
    std::fflush(stdout);
}

[[noreturn]] void crash(const char* how) {
    if (std::strcmp(how, "write") == 0) {
        badWrite();
    } else if (std::strcmp(how, "throw") == 0) {
        throw std::runtime_error("probe exception");
    } else if (std::strcmp(how, "fatal") == 0) {
        qFatal("probe fatal message \xC3\xA9");
    } else if (std::strcmp(how, "double-free") == 0) {
        doubleFree();
    } else if (std::strcmp(how, "wait") == 0) {
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    const bool standInDisplay = qEnvironmentVariableIsSet("QUORVANE_PROBE_DISPLAY_FD");
    const int displaySocket = qEnvironmentVariableIntValue("QUORVANE_PROBE_DISPLAY_FD");
    if (BugReporter::isReportMode(argc, argv)) {
        if (qEnvironmentVariableIsSet("QUORVANE_PROBE_COUNT_WINDOWS")) reportWindowsLeft();
        if (standInDisplay) {
            char byte = 0;
            const ssize_t got = ::recv(displaySocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            const bool open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            std::printf("display connection: %s\n", got == 0 ? "ended" : open ? "open" : "unknown");
            std::fflush(stdout);
        }
        const QString savePath = qEnvironmentVariable("QUORVANE_PROBE_SAVE_PATH");
        if (!savePath.isEmpty())
            BugReporter::BugReporter::setSaveChooser(
                [savePath](QWidget*, const QString&) { return savePath; });
        return BugReporter::runReportMode(argc, argv);
    }
    const char* how = argc > 1 ? argv[1] : "";
    const app::ProgramStart start(argc, argv);
    platform::Dialogs::setResponder(std::make_shared<platform::MessageBoxResponder>());
    core::App::SetCrashHooksInstaller([standInDisplay, displaySocket] {
        BugReporter::initForWindows();
        if (standInDisplay) BugReporter::CrashHooks::setDisplayConnection(displaySocket);
    });
    core::App* app = core::App::_NewAppInstance();
    app->_ApplicationAddMenuHandlers();
    app->Event_Open(core::EngineParts{});
    app->Engine->Log(QStringLiteral("APP"), QStringLiteral("probe: crashing by ") + QLatin1String(how),
                     false);
    // Memory the crashed program holds, for the report's working set.
    if (const int megabytes = qEnvironmentVariableIntValue("QUORVANE_PROBE_RESIDENT_MB"); megabytes > 0) {
        const size_t bytes = static_cast<size_t>(megabytes) << 20;
        static char* const held = new char[bytes];
        std::memset(held, 1, bytes);
    }
    const bool crashAfterWindows = std::strcmp(how, "windows-write") == 0;
    if (std::strcmp(how, "windows") == 0 || crashAfterWindows) {
        app->Engine->SetTimerWindowOnTop(true);
        app->_MakeDefaultView();
        ui::vlTimer::instance()->Show();
        // Ready once the display shows every window (exposed; at once
        // where there is no display).
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, crashAfterWindows] {
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && !window->windowHandle()->isExposed()) return;
            }
            poll->stop();
            std::printf("ready\n");
            std::fflush(stdout);
            if (crashAfterWindows) badWrite();
        });
        poll->start(20);
        QApplication::exec();
        std::exit(3);
    }
    platform::BackgroundWork::Handle worker;
    const bool threaded =
        std::strcmp(how, "write") != 0 && std::strcmp(how, "throw") != 0 && std::strcmp(how, "fatal") != 0;
    if (threaded) {
        worker = platform::BackgroundWork::owner().start(
            QStringLiteral("probe worker"), [how](const platform::BackgroundWork::CancelFlag& cancelled) {
                onWorker(how);
                while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
        // A crash on the worker ends the process while this waits.
        if (std::strncmp(how, "worker-", 7) == 0) worker.wait();
    }
    crash(how);
}
