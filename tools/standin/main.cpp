// quorvane-standin: a local stand-in for the program's cloud service (the
// identity service, the realtime JSON database, the maker's web site and
// the analytics collector), listening on 127.0.0.1 only.
#include <httplib.h>
#include <malloc.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Certificates.h"
#include "DataFolder.h"
#include "GuardedServer.h"
#include "Options.h"
#include "Service.h"

#ifdef QUORVANE_STANDIN_JEMALLOC
// Read by jemalloc as it starts: two heaps, for the reason shareFewHeaps()
// gives; small blocks still come from each thread's own cache, without a lock.
extern "C" {
const char* malloc_conf = "narenas:2";
}
#endif

namespace {

const char* const kLoopback = "127.0.0.1";

// Each worker thread would otherwise get a heap of its own, and each keeps
// what its largest request needed: with 64 workers reading and writing MBs
// at once that came to over 1 GB. The count includes the main thread's
// heap, which the workers take in turn with the other one. A third heap
// made the bookings of the 32-client mix of bench/standin a little
// quicker but kept 30-70 MB more. Set before any thread starts.
void shareFewHeaps() {
#if defined(M_ARENA_MAX) && !defined(QUORVANE_STANDIN_JEMALLOC)
    mallopt(M_ARENA_MAX, 2);
#endif
}

std::unique_ptr<standin::GuardedServer> makeServer(const standin::Options& options) {
    standin::GuardedServer::Settings settings;
    settings.perOperation = std::chrono::seconds(options.peerWaitSeconds);
    settings.requestRead = 2 * settings.perOperation;
    if (options.plainHttp) return std::make_unique<standin::GuardedServer>(settings);
    auto files = standin::ensureCertificates(options.dataFolder);
    return std::make_unique<standin::GuardedServer>(settings, files.serverCert, files.serverKey);
}

// Why the port given could not be listened on, from the errno its bind
// left. A port in use is said plainly: its listener may be another
// stand-in, with other data, whose clients must not be taken from it.
std::string cannotListen(int port, int error) {
    const std::string where = std::string(kLoopback) + ":" + std::to_string(port);
    if (error == EADDRINUSE)
        return "cannot listen on " + where + ": the port is in use (--port 0 picks a free one)";
    return "cannot listen on " + where + (error != 0 ? ": " + std::string(std::strerror(error)) : "");
}

// Stops the server on SIGINT or SIGTERM. The signals are blocked in every
// thread and taken here, so the stop runs outside a signal handler.
std::thread stopOnSignal(standin::Service& service, httplib::Server& server, const sigset_t& signals) {
    return std::thread([&service, &server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        service.shutdown();
        server.stop();
    });
}

}  // namespace

int main(int argc, char** argv) {
    shareFewHeaps();
    std::string error;
    auto options = standin::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "quorvane-standin: %s\n%s", error.c_str(), standin::kUsage);
        return 2;
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        standin::makePrivateDataFolder(options->dataFolder);
        standin::Service service(*options);
        auto server = makeServer(*options);
        service.attach(*server);

        int port = options->port;
        if (port == 0) {
            port = server->bind_to_any_port(kLoopback);
            if (port < 0) throw std::runtime_error("no free port on 127.0.0.1");
        } else {
            errno = 0;
            const bool bound = server->bind_to_port(kLoopback, port);
            const int error = errno;
            if (!bound) throw std::runtime_error(cannotListen(port, error));
        }
        if (!server->deepenAcceptBacklog()) throw std::runtime_error("cannot listen on 127.0.0.1");

        const std::string baseUrl = std::string(options->plainHttp ? "http" : "https") + "://" + kLoopback +
                                    ":" + std::to_string(port);
        service.setBaseUrl(baseUrl);
        std::printf("listening on %s\n", baseUrl.c_str());
        std::fflush(stdout);

        std::thread stopper = stopOnSignal(service, *server, signals);
        bool clean = server->listen_after_bind();
        if (!clean) {
            // Ending without a signal: wake the stopper so it can be joined.
            pthread_kill(stopper.native_handle(), SIGTERM);
        }
        stopper.join();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvane-standin: %s\n", e.what());
        return 1;
    }
}
