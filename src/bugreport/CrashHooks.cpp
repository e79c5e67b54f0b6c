#include "bugreport/CrashHooks.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>

#include "bugreport/CrashRecord.h"
#include "core/AppSettings.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/SignalStack.h"

extern char** environ;

namespace BugReporter {
namespace {

constexpr size_t kPathBytes = 4096;
constexpr size_t kMessageBytes = 2048;
constexpr size_t kReasonBytes = 96;
constexpr int kMostFrames = 64;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything a crash needs, made before it happens: a handler allocates
// nothing and calls only async-signal-safe functions.
struct Prepared {
    char recordPath[kPathBytes] = {};
    char programPath[kPathBytes] = {};
    char modeArgument[16] = "--bug-report";
    char* arguments[4] = {programPath, modeArgument, recordPath, nullptr};
    // The reporter's environment: this process's as it was at start-up.
    // Reading environ inside a handler would race a setenv on another thread.
    char** environment = nullptr;
    long long logOffset = 0;
    bool ready = false;
};

std::atomic<int> displayConnection{-1};

Prepared prepared;
std::atomic<bool> reporting{false};
char fatalMessage[kMessageBytes] = {};
// Two threads may hit a fatal message at once: the first one claims the
// buffer, the text counts once it is complete.
enum FatalMessageState { kNoFatalMessage, kFatalMessageWriting, kFatalMessageKept };
std::atomic<int> fatalMessageState{kNoFatalMessage};
std::unique_ptr<char[]> memoryReserve;
QtMessageHandler previousMessageHandler = nullptr;

// A fixed buffer filled without allocating.
class Writer {
public:
    Writer(char* buffer, size_t size) : buffer_(buffer), size_(size) {}
    Writer& text(const char* s) {
        while (*s != '\0' && used_ + 1 < size_) buffer_[used_++] = *s++;
        buffer_[used_] = '\0';
        return *this;
    }
    Writer& decimal(long long value) {
        if (value < 0) text("-");
        return digits(value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value, 10);
    }
    Writer& hex(unsigned long long value) { return digits(value, 16); }

private:
    // The value in base 10 or 16 (upper-case), most significant digit first.
    Writer& digits(unsigned long long value, unsigned base) {
        static const char kDigits[] = "0123456789ABCDEF";
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = kDigits[value % base];
            value /= base;
        } while (value != 0);
        while (count > 0) {
            const char one[2] = {reversed[--count], '\0'};
            text(one);
        }
        return *this;
    }

    char* buffer_;
    size_t size_;
    size_t used_ = 0;
};

void writeText(int fd, const char* text) { platform::writeAll(fd, text, std::strlen(text)); }

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "SIGNAL";
    }
}

void formatSignalReason(char* buffer, size_t size, int signal, unsigned long long address) {
    Writer(buffer, size).text(signalName(signal)).text(" at ").hex(address);
}

bool writeRecord(const char* reason) {
    ::unlink(prepared.recordPath);
    const int fd = ::open(prepared.recordPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    char line[kMessageBytes + 64];
    Writer(line, sizeof line)
        .text(kCrashRecordHeader)
        .text("\nreason: ")
        .text(reason)
        .text("\npid: ")
        .decimal(::getpid())
        .text("\nlog-offset: ")
        .decimal(prepared.logOffset)
        .text("\nmessage: ");
    writeText(fd, line);
    if (fatalMessageState.load() == kFatalMessageKept) writeText(fd, fatalMessage);
    writeText(fd, "\nbacktrace:\n");
    void* frames[kMostFrames];
    const int count = ::backtrace(frames, kMostFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
    return true;
}

// fork() is not safe here: with other threads running it takes the malloc
// arena and stdio locks, and a crash raised while this thread holds one
// (an abort from free() holds its arena's) would wait for itself forever.
// _Fork() only makes the process; the child runs nothing but async-signal-
// safe calls until execve replaces it.
pid_t startReporter() {
    const pid_t child = ::_Fork();
    if (child == 0) {
        // The handler's mask (the crash signals blocked) would outlive execve.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(prepared.programPath, prepared.arguments, prepared.environment);
        ::_exit(127);
    }
    return child;
}

// A crash of the main thread leaves its windows on screen, undrawn and
// never to answer again, and one kept on top would cover the report form.
// Ending the display connection makes the server remove them all; shutdown
// rather than close, since a copy of the socket may live on elsewhere.
void takeWindowsAway() {
    const int connection = displayConnection.load();
    if (connection >= 0 && ::gettid() == ::getpid()) ::shutdown(connection, SHUT_RDWR);
}

// The whole crash path after the reason is known; never returns.
[[noreturn]] void reportAndExit(const char* reason) {
    if (writeRecord(reason)) {
        takeWindowsAway();
        const pid_t child = startReporter();
        if (child > 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // The reporter deletes the record; one that could not run leaves it here.
        ::unlink(prepared.recordPath);
    }
    ::_exit(1);
}

void defaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// si_addr is an address only when the kernel raised the signal for a fault
// (si_code > 0); for a signal another process or thread sent (SI_USER,
// SI_QUEUE, SI_TKILL and the like, all <= 0) it holds the sender's ids.
// An abort has no faulting address of its own.
unsigned long long faultAddress(int signal, const siginfo_t* info) {
    if (signal == SIGABRT || info == nullptr || info->si_code <= 0) return 0;
    return reinterpret_cast<unsigned long long>(info->si_addr);
}

void onCrashSignal(int signal, siginfo_t* info, void* /*context*/) {
    if (!prepared.ready || reporting.exchange(true)) {
        // The signal stays blocked until this returns, then ends the process.
        defaultAction(signal);
        return;
    }
    const unsigned long long address = faultAddress(signal, info);
    char reason[kReasonBytes];
    formatSignalReason(reason, sizeof reason, signal, address);
    reportAndExit(reason);
}

void onTerminate() {
    if (!prepared.ready || reporting.exchange(true)) std::abort();
    reportAndExit("C++ exception");
}

// Keeps a fatal message's text for the record; every message still goes
// where it went before.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    int unclaimed = kNoFatalMessage;
    if (type == QtFatalMsg && fatalMessageState.compare_exchange_strong(unclaimed, kFatalMessageWriting)) {
        QByteArray text = message.toUtf8();
        for (char& c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        }
        const size_t size = std::min<size_t>(static_cast<size_t>(text.size()), kMessageBytes - 1);
        // Cut at a character's start, so the kept text stays UTF-8.
        size_t end = size;
        while (end > 0 && end < static_cast<size_t>(text.size()) && (text[end] & 0xC0) == 0x80) --end;
        std::memcpy(fatalMessage, text.constData(), end);
        fatalMessage[end] = '\0';
        fatalMessageState.store(kFatalMessageKept);
    }
    if (previousMessageHandler != nullptr) previousMessageHandler(type, context, message);
}

void copyPath(char* target, const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const size_t size = std::min<size_t>(static_cast<size_t>(bytes.size()), kPathBytes - 1);
    std::memcpy(target, bytes.constData(), size);
    target[size] = '\0';
}

// A copy of the environment that lives for the rest of the process.
char** copyEnvironment() {
    size_t count = 0;
    while (environ[count] != nullptr) ++count;
    auto** copy = new char*[count + 1];
    for (size_t i = 0; i < count; ++i) copy[i] = ::strdup(environ[i]);
    copy[count] = nullptr;
    return copy;
}

void prepare() {
    const QString folder = core::dataFolderPath();
    platform::makeOwnerOnlyFolder(folder);
    copyPath(
        prepared.recordPath,
        QDir(folder).filePath(QStringLiteral("crash-%1.record").arg(QCoreApplication::applicationPid())));
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
    copyPath(prepared.programPath, program);
    prepared.logOffset = QFileInfo(QDir(folder).filePath(QLatin1String(core::kLogFileName))).size();

    if (prepared.environment == nullptr) prepared.environment = copyEnvironment();

    // Lets a handler run when the fault was a stack overflow of this thread;
    // threads of background work set up their own. Kept for the whole run.
    static const auto* const mainThreadStack = new platform::SignalStack;
    (void)mainThreadStack;

    // backtrace() loads its unwinder on first use, which must not happen
    // inside a handler.
    void* frames[4];
    ::backtrace(frames, 4);
    prepared.ready = true;
}

void installHandlers() {
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigemptyset(&action.sa_mask);
    for (int signal : kSignals) ::sigaddset(&action.sa_mask, signal);
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
    std::set_terminate(onTerminate);
    const QtMessageHandler previous = qInstallMessageHandler(onQtMessage);
    if (previous != onQtMessage) previousMessageHandler = previous;
}

}  // namespace

void init() {
    setAsideMemoryReserve();
    prepare();
    installHandlers();
}

void setAsideMemoryReserve() { memoryReserve = std::make_unique<char[]>(1048576); }
void releaseMemoryReserve() { memoryReserve.reset(); }
bool holdsMemoryReserve() { return memoryReserve != nullptr; }

namespace CrashHooks {

QString recordPath() { return QFile::decodeName(prepared.recordPath); }

void setDisplayConnection(int socket) { displayConnection.store(socket); }

int writeRecordAndStartReporter(const char* reason) {
    if (!writeRecord(reason)) return -1;
    return startReporter();
}

QString signalReason(int signal, quintptr address) {
    char reason[kReasonBytes];
    formatSignalReason(reason, sizeof reason, signal, address);
    return QString::fromLatin1(reason);
}

}  // namespace CrashHooks
}  // namespace BugReporter
