/*
 * Serves one fixed JSON record over TLS on a free loopback port. The constructor prepares
 * certificates, binds, then listens on its own thread and returns once the server is running. If
 * the certificates or the bind fail, it returns early without a thread, and port_ is not positive,
 * which running() reports as false.
 */
#include "NoDelayServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "Certificates.h"

NoDelayServer::NoDelayServer(const std::string& certificateFolder) {
    const standin::CertificateFiles files = standin::ensureCertificates(certificateFolder);
    caFile_ = files.caCert.string();
    server_ = std::make_unique<httplib::SSLServer>(files.serverCert.string().c_str(),
                                                   files.serverKey.string().c_str());
    if (!server_->is_valid()) return;
    // Accepted sockets inherit these from the listening socket.
    server_->set_socket_options([](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
    server_->Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/") {
            response.status = 404;
            return;
        }
        response.set_content(R"({"localId":"bench","user":"bench"})", "application/json; charset=utf-8");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

NoDelayServer::~NoDelayServer() {
    // stop() makes listen_after_bind() return, so it has to come before the join, which would
    // otherwise wait forever.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}
