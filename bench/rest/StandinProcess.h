#pragma once

#include <sys/types.h>

#include <string>

// The stand-in server as a child process on a free 127.0.0.1 port, with its
// data in a fresh temporary folder. Stopped when the object goes.
class StandinProcess {
public:
    // site: a folder of site pages to serve instead of the built-in ones.
    explicit StandinProcess(const std::string& binary, const std::string& site = std::string());
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    std::string caFile() const { return dataFolder_ + "/ca.pem"; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dataFolder_;
    std::string error_;
};
