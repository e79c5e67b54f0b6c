/*
 * Runs an HTTP server on its own thread for tests, plus a download that stalls after its first
 * bytes. start() binds before the thread begins, so the port is known, and returns once the server
 * is running.
 */
#include "TestHttpServer.h"

#include <chrono>
#include <stdexcept>

#include "HttplibTables.h"

TestHttpServer::~TestHttpServer() {
    // Set before stop() so a handler that waits on stopping() can finish; otherwise join() could
    // block.
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

StallingDownloadServer::StallingDownloadServer(const std::string& path, std::string firstBytes) {
    server_.server().Get(path, [this, firstBytes](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/zip", [this, firstBytes](size_t offset, httplib::DataSink& sink) {
                if (offset == 0 && !firstBytes.empty())
                    return sink.write(firstBytes.data(), firstBytes.size());
                while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Ends the reply as broken off rather than complete.
                return false;
            });
    });
}

int TestHttpServer::start() {
    standin::fillHttplibTables();
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}
