/*
 * Runs the collector program as a child process and steers it over HTTPS. start() forks, reads the
 * child's output through a pipe until it names its port, and keeps that port for baseUrl() and
 * control(). The child gets the temporary data folder, where caFile() expects the certificate that
 * control() relies on. failNext(), stallNext() and hits() are thin wrappers around control(). A
 * port above zero means the collector is running, so stop() resets it together with the process
 * id.
 */
#include "CollectorProcess.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "kits/RestClient.h"

namespace {

constexpr int kStartTimeoutMs = testing_support::kProcessWaitMs;
constexpr char kReadyPrefix[] = "listening on https://127.0.0.1:";

// Reads one line from the pipe while the collector works on it; false at
// the pipe's end or when the collector stops making progress or passes
// cpuBoundMs of processor time, with why in whyNot.
bool readLine(int fd, std::string& line, int cpuBoundMs, std::string& whyNot) {
    bool complete = false;
    bool ended = false;
    const auto lineRead = [&] {
        pollfd pfd{fd, POLLIN, 0};
        char c = 0;
        // A zero timeout keeps poll from blocking, so the surrounding wait can go on judging
        // progress. Reading single bytes leaves whatever follows the newline in the pipe for the
        // next call.
        while (!complete && !ended && poll(&pfd, 1, 0) > 0) {
            if (read(fd, &c, 1) != 1)
                ended = true;
            else if (c == '\n')
                complete = true;
            else
                line += c;
        }
        return complete || ended;
    };
    const ::testing::AssertionResult read = testing_support::waitUntilWithoutEvents(lineRead, cpuBoundMs);
    whyNot = read ? (complete ? "" : "its output ended") : read.message();
    return read && complete;
}

// The child's environment: ours, except that a ThreadSanitizer build of the
// server does not report on itself. It is a helper here, not under test,
// and its HTTP library is not instrumented.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        // 13 is the length of "TSAN_OPTIONS=". An inherited entry is dropped so that the one added
        // below is the only one.
        if (std::strncmp(*entry, "TSAN_OPTIONS=", 13) != 0) variables.emplace_back(*entry);
    }
    variables.emplace_back("TSAN_OPTIONS=report_bugs=0");
    return variables;
}

}  // namespace

CollectorProcess::CollectorProcess() {
    // start() can fail with the child already running, for instance when no port was reported, so
    // the child is ended here.
    if (!start()) stop();
}

CollectorProcess::~CollectorProcess() { stop(); }

QString CollectorProcess::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

QString CollectorProcess::caFile() const { return dataFolder_.filePath(QStringLiteral("ca.pem")); }

bool CollectorProcess::start() {
    const char* program = std::getenv("QUORVANE_STANDIN");
    if (!program || !*program) {
        error_ = "QUORVANE_STANDIN is not set";
        return false;
    }
    const std::string data = dataFolder_.path().toStdString();
    // Built before the fork, because allocating memory in the child of a threaded process can
    // deadlock. envp points into these strings, so they must outlive it and stay unchanged.
    std::vector<std::string> environment = childEnvironment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        error_ = "pipe failed";
        return false;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that case.
        if (getppid() != parent) _exit(1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Limits per client address so high that no test meets them.
        execle(program, program, "--port", "0", "--data", data.c_str(), "--test-control", "--request-limit",
               "1000000", "--client-bytes", "1000000000000", static_cast<char*>(nullptr), envp.data());
        // Reached only if execle failed. _exit skips the exit handlers and buffers copied from the
        // test process.
        _exit(127);
    }
    // While the parent held this end open, the pipe would never report its end if the child died.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return false;
    }
    std::string line;
    std::string whyNot;
    bool ready = false;
    // Lines without the prefix are skipped. The line is cleared on each round because readLine
    // appends to it.
    while (!ready && (line.clear(), readLine(out[0], line, kStartTimeoutMs, whyNot))) {
        if (line.rfind(kReadyPrefix, 0) == 0) {
            port_ = std::atoi(line.c_str() + sizeof(kReadyPrefix) - 1);
            ready = port_ > 0;
        }
    }
    close(out[0]);  // the stand-in says nothing more that matters here
    if (!ready) error_ = "the stand-in did not report that it listens: " + QString::fromStdString(whyNot);
    return ready;
}

void CollectorProcess::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Allows 100 waits of 50 ms, about five seconds, for a normal exit before killing the process.
    // Either way waitpid collects it, so no zombie remains.
    for (int waited = 0; waited < 100; ++waited) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            port_ = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    port_ = 0;
}

bool CollectorProcess::control(const QString& verb, const QString& path, const QByteArray& body,
                               QByteArray* reply) {
    kits::RestClient client;
    client.SetCaFile(caFile());
    client.SetConnectTimeoutMs(testing_support::kEventWaitMs);
    if (!client.Connect(QStringLiteral("127.0.0.1"), port_, true, true)) return false;
    const QString text = body.isEmpty() ? client.FullRequestNoBody(verb, path)
                                        : client.FullRequestString(verb, path, QString::fromUtf8(body));
    // Filled in even when the request failed, so the return value decides whether the reply
    // counts.
    if (reply) *reply = text.toUtf8();
    return client.LastMethodSuccess() && client.ResponseStatusCode() == 200;
}

bool CollectorProcess::failNext(int count, int status, const QByteArray& body) {
    QJsonObject request{{"count", count}, {"status", status}, {"body", QString::fromUtf8(body)}};
    return control("POST", "/__test/fail-next", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

bool CollectorProcess::stallNext(int count, int milliseconds) {
    QJsonObject request{{"count", count}, {"ms", milliseconds}};
    return control("POST", "/__test/stall-next", QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QJsonArray CollectorProcess::hits() {
    QByteArray reply;
    // A failed request gives an empty array, just like a collector that has stored nothing.
    if (!control("GET", "/__test/hits", {}, &reply)) return {};
    return QJsonDocument::fromJson(reply).array();
}
