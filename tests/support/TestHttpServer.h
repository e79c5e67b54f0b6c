#pragma once

#include <httplib.h>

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

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
