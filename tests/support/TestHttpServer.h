#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

// A cpp-httplib server on a free 127.0.0.1 port, running on its own thread
// for the lifetime of the object. Register routes on server() before start().
class TestHttpServer {
public:
    TestHttpServer() = default;
    ~TestHttpServer();

    httplib::Server& server() { return server_; }
    // Binds and starts serving; returns the port.
    int start();
    int port() const { return port_; }
    // The server is being stopped: a handler that holds its reply until
    // then ends it as the server goes.
    bool stopping() const { return stopping_; }

private:
    std::atomic<bool> stopping_{false};
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A download that sends its first bytes (perhaps none) at once and then
// nothing, until release() or the end of the object: for timeouts, and for
// cancelling a transfer while it waits. More routes may be added on http()
// before start().
class StallingDownloadServer {
public:
    StallingDownloadServer(const std::string& path, std::string firstBytes);
    ~StallingDownloadServer() { release(); }

    TestHttpServer& http() { return server_; }
    int start() { return server_.start(); }
    void release() { released_ = true; }

private:
    // Declared first, so the server stops (and its waiting reply ends)
    // while this still stands.
    std::atomic<bool> released_{false};
    TestHttpServer server_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
