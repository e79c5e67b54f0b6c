/*
 * Starts a server binary as a child with its standard output on a pipe, and blocks until the first
 * line, from which it reads the port. A failed step leaves the port at 0, so callers check
 * running() after construction. The destructor waits for the child to end before it deletes the
 * folder the child was given.
 */
#include "StandinProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr char kReadyPrefix[] = "listening on https://127.0.0.1:";

}  // namespace

StandinProcess::StandinProcess(const std::string& binary, const std::string& site) {
    char folderTemplate[] = "/tmp/bench_rest_XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    dataFolder_ = folderTemplate;

    int output[2];
    if (::pipe(output) != 0) {
        error_ = "no pipe";
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        if (site.empty()) {
            ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--data", dataFolder_.c_str(),
                    static_cast<char*>(nullptr));
        } else {
            ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--data", dataFolder_.c_str(), "--site",
                    site.c_str(), static_cast<char*>(nullptr));
        }
        std::_Exit(127);
    }
    ::close(output[1]);
    // The parent's write end is closed by now, so a child that exits without printing gives end of
    // file here instead of an endless wait.
    FILE* stream = ::fdopen(output[0], "r");
    char line[256] = {};
    if (pid_ > 0 && stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr &&
        std::string(line).rfind(kReadyPrefix, 0) == 0) {
        // sizeof counts the closing null, so minus 1 lands on the first digit: a line ending in
        // ":40123" gives 40123.
        port_ = std::atoi(line + sizeof kReadyPrefix - 1);
    } else {
        error_ = "the stand-in did not start: " + binary;
    }
    if (stream != nullptr) std::fclose(stream);
}

StandinProcess::~StandinProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!dataFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dataFolder_, ignored);
    }
}
