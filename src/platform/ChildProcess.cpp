/*
 * Runs a helper program with one socket pair as its standard input and another as its standard
 * output. The usual order is start(), writeAllAndClose(), readSome() until it gives false, then
 * waitForEnd(); kill() may cut this short. A descriptor or pid of -1 means closed or reaped, which
 * lets the closing and killing steps be repeated without effect.
 */
#include "platform/ChildProcess.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QHash>
#include <algorithm>
#include <cstring>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// What a program's output gives at most a read.
constexpr qsizetype kReadPiece = 64 * 1024;
// How long an ended program may take to be reaped once its output closed,
// before it is killed: it has nothing left to do but exit.
constexpr int kLongestExitMs = 1000;
// With a limit of 1000 ms this makes at most 200 checks.
constexpr int kExitCheckMs = 5;

QByteArray nameOf(const QByteArray& entry) { return entry.left(entry.indexOf('=')); }

// This process's environment with `extra` put over it.
std::vector<QByteArray> environmentWith(const QStringList& extra) {
    // With PATH=/bin and LANG=C inherited, an extra LANG=de replaces the entry at index 1.
    // Appending it instead would leave two LANG entries, and getenv commonly returns the first.
    std::vector<QByteArray> entries;
    QHash<QByteArray, qsizetype> at;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        at.insert(nameOf(*entry), qsizetype(entries.size()));
        entries.emplace_back(*entry);
    }
    for (const QString& text : extra) {
        const QByteArray entry = text.toLocal8Bit();
        const auto known = at.constFind(nameOf(entry));
        if (known != at.constEnd()) {
            entries[size_t(known.value())] = entry;
        } else {
            at.insert(nameOf(entry), qsizetype(entries.size()));
            entries.push_back(entry);
        }
    }
    return entries;
}

// The pointers lead into the buffers of `texts`, which must stay alive and unchanged while they
// are used. The null at the end is how argv and envp show their length.
std::vector<char*> pointersTo(std::vector<QByteArray>& texts) {
    std::vector<char*> pointers;
    for (QByteArray& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Forgetting the number keeps a second call from closing an unrelated file that has since been
    // given it.
    fd = -1;
}

}  // namespace

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QStringList& environment) {
    // Sockets rather than pipes: a write to a program that has ended fails
    // with an error (MSG_NOSIGNAL) instead of a SIGPIPE to this process.
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of the
    // output's write end would hold back its end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
        // Read before the closes below, which may change errno.
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        for (int fd : {input[0], input[1], output[0], output[1]})
            if (fd >= 0) ::close(fd);
        return false;
    }
    QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> argumentTexts{path};
    for (const QString& argument : arguments) argumentTexts.push_back(argument.toLocal8Bit());
    std::vector<QByteArray> environmentTexts = environmentWith(environment);
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environmentTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so they survive into the program. The
    // order matters: closing from 3 upwards first would usually close the very sockets to be
    // copied.
    posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Nothing else of this process's (its sockets, its files) reaches it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const int spawned = ::posix_spawn(&pid_, path.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[1]);
    ::close(output[1]);
    // This process has let go of the program's ends by now. Had it kept output[1], reading would
    // not reach an end after the program exits.
    input_ = input[0];
    output_ = output[0];
    // posix_spawn returns its error number rather than setting errno. After a failure pid_ is not
    // meaningful, so it goes back to -1 before kill() could use it.
    if (spawned != 0) {
        pid_ = -1;
        error_ = QString::fromLocal8Bit(std::strerror(spawned));
        closeInput();
        closeOutput();
        return false;
    }
    return true;
}

bool ChildProcess::writeAllAndClose(const QByteArray& bytes, const std::function<bool()>& stop, int checkMs) {
    qsizetype written = 0;
    while (written < bytes.size() && input_ >= 0 && !stop()) {
        pollfd ready{input_, POLLOUT, 0};
        // A timeout or an interrupted poll goes back to the loop's condition, which asks stop()
        // again.
        if (::poll(&ready, 1, checkMs) <= 0) continue;
        const ssize_t sent = ::send(input_, bytes.constData() + written, size_t(bytes.size() - written),
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (sent <= 0) break;
        // A send may take only part: if 60 of 100 bytes went, the next one starts at offset 60.
        written += sent;
    }
    // Closed on every way out, as the end of input tells the program that no more will come. Empty
    // `bytes` come straight here and count as written.
    closeInput();
    return written == bytes.size();
}

bool ChildProcess::readSome(QByteArray& into, int waitMs) {
    if (output_ < 0) return false;
    pollfd ready{output_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, waitMs);
    // True means only that the output is still open; nothing need have arrived.
    if (polled == 0 || (polled < 0 && errno == EINTR)) return true;
    const qsizetype had = into.size();
    // Room for a full piece is added, then cut to what came: 10 bytes held and 5 read give 65546,
    // then 15. An error counts as 0 bytes.
    into.resize(had + kReadPiece);
    const ssize_t got = ::read(output_, into.data() + had, size_t(kReadPiece));
    into.resize(had + std::max<ssize_t>(got, 0));
    if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) return true;
    closeOutput();
    return false;
}

qint64 ChildProcess::cpuNs() {
    if (pid_ < 0) return lastCpuNs_;
    clockid_t clock{};
    timespec used{};
    // If either call fails, the previous reading stands. 2 s and 500 ns give 2000000500.
    if (::clock_getcpuclockid(pid_, &clock) == 0 && ::clock_gettime(clock, &used) == 0)
        lastCpuNs_ = qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
    return lastCpuNs_;
}

void ChildProcess::kill() {
    closeInput();
    closeOutput();
    if (pid_ < 0) return;
    // The last reading has to come before waitpid, which frees the pid for use by another process.
    cpuNs();
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

int ChildProcess::waitForEnd() {
    closeInput();
    // Without a running program the loop is skipped and the stored status is returned.
    for (int waited = 0; pid_ >= 0 && waited < kLongestExitMs; waited += kExitCheckMs) {
        cpuNs();
        const pid_t ended = ::waitpid(pid_, &status_, WNOHANG);
        if (ended == pid_) {
            pid_ = -1;
            break;
        }
        const timespec pause{0, kExitCheckMs * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    // Still there after the limit, so it is ended by force and the status tells of the signal.
    if (pid_ >= 0) kill();
    closeOutput();
    // This is the raw wait status: an exit code of 3 reads as 768 until WEXITSTATUS takes it
    // apart.
    return status_;
}

void ChildProcess::closeInput() { closeFd(input_); }
void ChildProcess::closeOutput() { closeFd(output_); }

}  // namespace platform
