#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

// A minimal TLS server that sends every write at once (TCP_NODELAY) and
// answers any GET with a small member record. It shows the round trip cost
// without the stand-in's Nagle pauses.
class NoDelayServer {
public:
    explicit NoDelayServer(const std::string& certificateFolder);
    ~NoDelayServer();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& caFile() const { return caFile_; }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::string caFile_;
    int port_ = 0;
};
