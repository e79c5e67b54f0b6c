// One REST round trip as the cloud client makes it: a new client, TCP and
// TLS connect, one GET of a small database record. The same request made
// with a plain libcurl easy handle runs beside it for comparison.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "NoDelayServer.h"
#include "StandinProcess.h"
#include "kits/JsonObject.h"
#include "kits/RestClient.h"
#include "kits/ServiceSettings.h"

namespace {

// Where a round trip goes: port, trusted CA and the record path with its query.
struct Target {
    int port = 0;
    std::string caFile;
    std::string recordPath;
    std::string error;
};

enum TargetKind { kStandin = 0, kNoDelayServer = 1 };

// How the program's client is made: as the cloud client makes it (resuming
// the TLS session of the client before it), or with a full handshake each
// time like the plain easy handle.
enum ClientKind { kAsCloudClient = 0, kFullHandshake = 1 };

std::string standinBinary() {
    const char* fromEnvironment = std::getenv("QUORVANE_STANDIN");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : QUORVANE_STANDIN_PATH;
}

bool connect(kits::RestClient& client, const Target& target) {
    client.SetCaFile(QString::fromStdString(target.caFile));
    return client.Connect("127.0.0.1", target.port, true, true);
}

// Signs up a guest and writes its member record, which the bench then reads.
std::string prepareRecord(const Target& target, std::string& error) {
    kits::RestClient client;
    if (!connect(client, target)) {
        error = client.LastErrorText().toStdString();
        return {};
    }
    kits::JsonObject signUp;
    signUp.AppendBool("returnSecureToken", true);
    kits::JsonObject account;
    account.Load(client.FullRequestString(
        "POST", "/v1/accounts:signUp?key=" + kits::ServiceSettings::defaults().webApiKey(), signUp.Emit()));
    const QString path =
        "/members/" + account.StringOf("localId") + ".json?auth=" + account.StringOf("idToken");
    kits::JsonObject record;
    record.AppendString("user", "bench");
    record.AppendString("localId", account.StringOf("localId"));
    client.FullRequestString("PUT", path, record.Emit());
    if (client.ResponseStatusCode() != 200) {
        error = "could not write the member record: " + client.LastErrorText().toStdString();
        return {};
    }
    return path.toStdString();
}

const Target& standinTarget() {
    static StandinProcess standin(standinBinary());
    static const Target target = [] {
        Target made;
        if (!standin.running()) {
            made.error = standin.error();
            return made;
        }
        made.port = standin.port();
        made.caFile = standin.caFile();
        made.recordPath = prepareRecord(made, made.error);
        return made;
    }();
    return target;
}

const Target& noDelayTarget() {
    static const std::string folder = [] {
        char folderTemplate[] = "/tmp/bench_rest_certs_XXXXXX";
        return std::string(::mkdtemp(folderTemplate) != nullptr ? folderTemplate : "");
    }();
    static NoDelayServer server(folder);
    static const Target target = [] {
        Target made;
        if (!server.running()) {
            made.error = "the bench's own TLS server did not start";
            return made;
        }
        made.port = server.port();
        made.caFile = server.caFile();
        made.recordPath = "/members/bench.json?auth=token";
        return made;
    }();
    return target;
}

const Target& targetOf(const benchmark::State& state) {
    const bool standin = state.range(0) == kStandin;
    return standin ? standinTarget() : noDelayTarget();
}

void label(benchmark::State& state) {
    std::string text = state.range(0) == kStandin ? "stand-in" : "no-delay server";
    if (state.range(1) == kFullHandshake) text += ", full handshake";
    state.SetLabel(text);
}

// One round trip through the program's client; the error text, empty on success.
std::string clientRoundTrip(const Target& target, const QString& path, ClientKind kind) {
    kits::RestClient client;
    client.SetResumesTlsSessions(kind == kAsCloudClient);
    client.SetConnectTimeoutMs(5000);
    client.SetIdleTimeoutMs(1000);
    if (!connect(client, target)) return client.LastErrorText().toStdString();
    benchmark::DoNotOptimize(client.FullRequestNoBody("GET", path));
    return client.ResponseStatusCode() == 200 ? std::string() : std::string("GET did not give 200");
}

size_t collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// The same GET with a fresh plain easy handle; false when it failed.
bool plainCurlRoundTrip(const Target& target, const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, target.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    benchmark::DoNotOptimize(body);
    return result == CURLE_OK && status == 200;
}

std::string urlOf(const Target& target) {
    return "https://127.0.0.1:" + std::to_string(target.port) + target.recordPath;
}

void BM_RestClientRoundTrip(benchmark::State& state) {
    const Target& target = targetOf(state);
    if (!target.error.empty()) return state.SkipWithError(target.error.c_str());
    label(state);
    const QString path = QString::fromStdString(target.recordPath);
    for (auto _ : state) {
        const std::string error = clientRoundTrip(target, path, ClientKind(state.range(1)));
        if (!error.empty()) return state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_RestClientRoundTrip)
    ->ArgsProduct({{kStandin, kNoDelayServer}, {kAsCloudClient, kFullHandshake}})
    ->Unit(benchmark::kMicrosecond);

void BM_PlainCurlRoundTrip(benchmark::State& state) {
    const Target& target = targetOf(state);
    if (!target.error.empty()) return state.SkipWithError(target.error.c_str());
    label(state);
    const std::string url = urlOf(target);
    for (auto _ : state) {
        if (!plainCurlRoundTrip(target, url)) return state.SkipWithError("plain GET failed");
    }
}
BENCHMARK(BM_PlainCurlRoundTrip)
    ->Args({kStandin, kFullHandshake})
    ->Args({kNoDelayServer, kFullHandshake})
    ->Unit(benchmark::kMicrosecond);

// Both round trips back to back in each repetition, so that a machine whose
// load drifts slows both alike. The time is the client's; "x_curl" is the
// client's time over plain libcurl's.
void BM_RestPaired(benchmark::State& state) {
    const Target& target = targetOf(state);
    if (!target.error.empty()) return state.SkipWithError(target.error.c_str());
    label(state);
    const QString path = QString::fromStdString(target.recordPath);
    const std::string url = urlOf(target);
    constexpr int kTripsEach = 20;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kTripsEach; ++i) {
            if (!plainCurlRoundTrip(target, url)) return state.SkipWithError("plain GET failed");
        }
        const auto curlDone = std::chrono::steady_clock::now();
        for (int i = 0; i < kTripsEach; ++i) {
            const std::string error = clientRoundTrip(target, path, ClientKind(state.range(1)));
            if (!error.empty()) return state.SkipWithError(error.c_str());
        }
        const auto clientDone = std::chrono::steady_clock::now();
        const std::chrono::duration<double> curlTime = curlDone - started;
        const std::chrono::duration<double> clientTime = clientDone - curlDone;
        state.SetIterationTime(clientTime.count() / kTripsEach);
        state.counters["x_curl"] = clientTime.count() / curlTime.count();
    }
}
BENCHMARK(BM_RestPaired)
    ->ArgsProduct({{kStandin, kNoDelayServer}, {kAsCloudClient, kFullHandshake}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
