// Hostile load on the stand-in, side by side for a baseline build and this
// one, all over plain HTTP on 127.0.0.1:
//   gzip     a 102 KB gzip body that unpacks to 100 MiB, then a 1-byte write
//   trickle  40 connections sending one header byte every 3 s, and a normal
//            client reading five times
//   manykey  32 parallel writes of 1 MiB of keys, and a normal client
//   bulk     one member storing 40 x 1 MB while another makes 1-byte writes
// or, with --mix, the many clients of MixLoad.h for the given seconds, or,
// with --reads, the phases of ReadLoad.h, each for the given seconds, or,
// with --silent, the quiet connections of SilentLoad.h for the given seconds.
// --rounds repeats it all, the two builds taking turns.
//
// --tls has the stand-ins serve TLS, as the service does, and the requests go
// over it (the trickling and silent connections still send their raw bytes).
//
// --only runs only the --reads phases whose names hold the given text
// ("9,000 keys"). --cores runs both stand-ins on the given processors (as
// taskset reads them); run the bench itself under taskset on others.
//
//   bench_standin_load [--mix SECONDS | --reads SECONDS | --silent SECONDS] [--only TEXT] [--rounds N]
//                      [--cores LIST] [--tls] BASELINE_BINARY [THIS_BINARY]
#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "BenchStandin.h"
#include "MixLoad.h"
#include "ReadLoad.h"
#include "SilentLoad.h"
#include "platform/BackgroundWork.h"

namespace {

using namespace bench;

QByteArray gzip(const QByteArray& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void gzipCase(Standin& standin) {
    auto member = standin.signUp();
    QByteArray plain = "\"" + QByteArray(100 * 1024 * 1024, 'a') + "\"";
    QByteArray packed = gzip(plain);
    plain.clear();
    Reply put = request(standin.port(), "PUT", member.at("/members/" + member.id + "/sessions/big"), packed,
                        "Content-Encoding: gzip\r\n", 60000);
    Reply read =
        request(standin.port(), "GET", member.at("/members/" + member.id + "/sessions/big"), {}, {}, 60000);
    Reply small = request(standin.port(), "PUT", member.at("/members/" + member.id + "/status"), "\"1\"");
    std::printf(
        "  gzip: %lld byte body -> status %d in %.0f ms; stored %lld bytes; next 1-byte write %.1f ms\n",
        static_cast<long long>(packed.size()), put.status, put.ms,
        static_cast<long long>(read.body == "null" ? 0 : read.body.size()), small.ms);
}

// Normal reads every interval while the load runs; prints successes and times.
void normalClient(Standin& standin, const Standin::Member& member, int count,
                  std::chrono::milliseconds interval, const char* label) {
    std::vector<double> times;
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        auto next = Clock::now() + interval;
        Reply reply = request(standin.port(), "GET", member.at("/members/" + member.id), {}, {}, 10000);
        if (reply.status == 200) {
            ++ok;
            times.push_back(reply.ms);
        }
        std::this_thread::sleep_until(next);
    }
    std::printf("  %s: normal client %d of %d answered (10 s limit), median %.1f ms, max %.1f ms\n", label,
                ok, count, median(times),
                times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
}

void trickleCase(Standin& standin) {
    auto member = standin.signUp();
    const QByteArray header =
        "GET /sessions.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    std::vector<int> fds;
    for (int i = 0; i < 40; ++i) {
        fds.push_back(connectTo(standin.port()));
        sendAll(fds.back(), header.left(1));
    }
    std::atomic<int> reopened{0};
    auto trickler = platform::BackgroundWork::owner().start("trickler", [&](const auto& cancelled) {
        int sent = 1;
        while (!cancelled) {
            auto next = Clock::now() + std::chrono::seconds(3);
            while (!cancelled && Clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (int& fd : fds) {
                if (!sendAll(fd, header.mid(sent % header.size(), 1))) {
                    ::close(fd);
                    fd = connectTo(standin.port());
                    sendAll(fd, header.left(1));
                    ++reopened;
                }
            }
            ++sent;
        }
    });
    normalClient(standin, member, 5, std::chrono::milliseconds(4000), "trickle");
    trickler.cancelAndWait();
    for (int fd : fds) ::close(fd);
    std::printf("  trickle: %d trickling connections were closed by the server and opened again\n",
                reopened.load());
}

void manyKeyCase(Standin& standin) {
    auto member = standin.signUp();
    QByteArray body = "{";
    for (int i = 0; body.size() < 1000 * 1000; ++i)
        body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
    body += "}";
    const QByteArray text =
        "PUT " + member.at("/members/" + member.id) +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    std::vector<int> writers;
    for (int i = 0; i < 32; ++i) {
        writers.push_back(connectTo(standin.port()));
        sendAll(writers.back(), text);
    }
    normalClient(standin, member, 5, std::chrono::milliseconds(2000), "manykey");
    for (int fd : writers) ::close(fd);
}

void bulkCase(Standin& standin) {
    auto big = standin.signUp();
    auto small = standin.signUp();
    const QByteArray megabyte = "\"" + QByteArray(1000 * 1000, 'm') + "\"";
    std::atomic<bool> done{false};
    std::vector<int> statuses;
    auto writer = platform::BackgroundWork::owner().start("bulk", [&](const auto& cancelled) {
        for (int i = 0; i < 40 && !cancelled; ++i) {
            statuses.push_back(request(standin.port(), "PUT",
                                       big.at("/members/" + big.id + "/sessions/k" + QByteArray::number(i)),
                                       megabyte, {}, 60000)
                                   .status);
        }
        done = true;
    });
    std::vector<double> times;
    while (!done) {
        Reply reply = request(standin.port(), "PUT", small.at("/members/" + small.id + "/status"), "\"1\"");
        if (reply.status == 200) times.push_back(reply.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    writer.wait();
    int stored = static_cast<int>(std::count(statuses.begin(), statuses.end(), 200));
    std::printf(
        "  bulk: %d of 40 MB stored (others refused %d); the other member's 1-byte writes: %zu, median "
        "%.1f ms, max %.1f ms\n",
        stored, statuses.empty() ? 0 : statuses.back(), times.size(), median(times),
        times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
    std::vector<double> quiet;
    for (int i = 0; i < 20; ++i) {
        quiet.push_back(
            request(standin.port(), "PUT", small.at("/members/" + small.id + "/status"), "\"1\"").ms);
    }
    std::printf("  bulk: the same 1-byte write afterwards, median %.1f ms\n", median(quiet));
}

void runAll(const char* label, const QString& binary) {
    std::printf("%s (%s)\n", label, qPrintable(binary));
    std::fflush(stdout);
    for (auto scenario : {gzipCase, trickleCase, manyKeyCase, bulkCase}) {
        Standin standin(binary);
        if (standin.port() <= 0) {
            std::printf("  the stand-in did not start\n");
            return;
        }
        scenario(standin);
        std::fflush(stdout);
    }
}

struct Choice {
    int mixSeconds = 0;
    int readSeconds = 0;
    int silentSeconds = 0;
    QString onlyPhases;
    int rounds = 1;
    std::vector<QString> binaries;
};

std::optional<Choice> parse(std::vector<QString> args) {
    Choice choice;
    while (!args.empty() && args[0].startsWith("--")) {
        if (args[0] == "--tls") {
            Standin::serveTls(true);
            args.erase(args.begin());
            continue;
        }
        if (args.size() < 2) return std::nullopt;
        const int value = args[1].toInt();
        if (args[0] == "--mix") {
            choice.mixSeconds = value;
        } else if (args[0] == "--reads") {
            choice.readSeconds = value;
        } else if (args[0] == "--silent") {
            choice.silentSeconds = value;
        } else if (args[0] == "--rounds") {
            choice.rounds = std::max(1, value);
        } else if (args[0] == "--only") {
            choice.onlyPhases = args[1];
        } else if (args[0] == "--cores") {
            if (!Standin::pinTo(args[1])) return std::nullopt;
        } else {
            return std::nullopt;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args.size() > 2) return std::nullopt;
    choice.binaries = args;
    return choice;
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a connection the stand-in has closed fails and is counted,
    // rather than end the bench without a word: TLS writes go through
    // OpenSSL, which writes to its socket without MSG_NOSIGNAL.
    std::signal(SIGPIPE, SIG_IGN);
    auto choice = parse(std::vector<QString>(argv + 1, argv + argc));
    if (!choice) {
        std::fprintf(
            stderr,
            "usage: %s [--mix SECONDS | --reads SECONDS | --silent SECONDS] [--only TEXT] [--rounds N] "
            "[--cores LIST] [--tls] BASELINE_STANDIN [STANDIN]\n",
            argv[0]);
        return 2;
    }
    platform::BackgroundWork backgroundWork;
    const QString baseline = choice->binaries[0];
    const QString thisBuild =
        choice->binaries.size() > 1 ? choice->binaries[1] : QStringLiteral(QUORVANE_STANDIN_PATH);
    for (int round = 1; round <= choice->rounds; ++round) {
        if (choice->rounds > 1) std::printf("round %d of %d\n", round, choice->rounds);
        if (choice->mixSeconds > 0) {
            bench::runMix("baseline", baseline, choice->mixSeconds);
            bench::runMix("this build", thisBuild, choice->mixSeconds);
        } else if (choice->readSeconds > 0) {
            bench::runReads("baseline", baseline, choice->readSeconds, choice->onlyPhases);
            bench::runReads("this build", thisBuild, choice->readSeconds, choice->onlyPhases);
        } else if (choice->silentSeconds > 0) {
            bench::runSilent("baseline", baseline, choice->silentSeconds);
            bench::runSilent("this build", thisBuild, choice->silentSeconds);
        } else {
            runAll("baseline", baseline);
            runAll("this build", thisBuild);
        }
    }
    return 0;
}
