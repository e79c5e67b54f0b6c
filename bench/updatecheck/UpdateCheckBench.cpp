// Two measurements, each beside its baseline in the same run, alternating:
//   1. Tarn::HashOfFile on a 256 MB file beside md5sum;
//   2. one update check (fetch over TLS from the stand-in, signature check,
//      reading of a 1 MiB signed description) beside plain libcurl + OpenSSL
//      verify of the same packet.
// Prints the median of each and the ratios.
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "StandinProcess.h"
#include "UpdateSigning.h"
#include "kits/NetworkPolicy.h"
#include "platform/AppLog.h"
#include "platform/BackgroundWork.h"
#include "updater/ModuleHelpers.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdatePacket.h"
#include "updater/Versions.h"

namespace {

// Comes to 268,435,456 bytes, written by benchHash as 256 chunks of 1 MiB.
constexpr qint64 kHashFileBytes = 256LL * 1024 * 1024;
constexpr int kHashRounds = 5;
// Both round counts are odd, so median() lands on a true middle value: index 2 of 5, index 15 of
// 31.
constexpr int kCheckRounds = 31;

// Takes its argument by value, so sorting leaves the caller's samples in the order they were
// measured. There must be at least one value. For an even count it would give the upper of the two
// middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// ---- 1. HashOfFile beside md5sum

void benchHash(const QString& folder) {
    // Both sides read this same file, and it is complete on disk before the first round because
    // the inner block closes it.
    const QString path = QDir(folder).filePath("big.bin");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // Since 31 is odd, the low byte runs through all 256 values before it repeats: 7, 38, 69
        // and so on, with i = 9 giving 286, stored as 30.
        for (int i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 31 + 7);
        for (qint64 written = 0; written < kHashFileBytes; written += chunk.size()) file.write(chunk);
    }
    std::vector<double> ours, theirs;
    QString ourDigest, theirDigest;
    for (int round = 0; round < kHashRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess md5sum;
        md5sum.start(QStringLiteral("md5sum"), {path});
        // The wait of -1 has no time limit. The md5sum figure covers starting the process and its
        // exit as well as the hashing.
        md5sum.waitForFinished(-1);
        theirs.push_back(seconds(timer));
        // md5sum prints the digest, then spaces and the file name; the field before the first
        // space is the digest.
        theirDigest = QString::fromLatin1(md5sum.readAllStandardOutput()).section(' ', 0, 0);
        timer.restart();
        ourDigest = Tarn::HashOfFile(path);
        ours.push_back(seconds(timer));
    }
    // Decimal megabytes: 268.4 for this file, so the printed MB/s are a little higher than a count
    // in MiB would give.
    const double mb = double(kHashFileBytes) / 1e6;
    // The file size cancels out of the ratio, leaving their time over ours: 0.50 s against 0.40 s
    // prints 1.25, and above 1 means HashOfFile is the faster.
    std::printf(
        "HashOfFile 256 MB: %.0f MB/s   md5sum: %.0f MB/s   ours/theirs throughput: %.2f   digests %s\n",
        mb / median(ours), mb / median(theirs), median(theirs) / median(ours),
        ourDigest == theirDigest ? "match" : "DIFFER");
    QFile::remove(path);
}

// ---- 2. One update check beside plain libcurl + OpenSSL

std::string description() {
    // About 1 MiB: twenty releases with their notes written inline.
    std::string notes(50000, 'n');
    // The notes alone make 20 x 50,000 = 1,000,000 bytes. Versions run from 0.1 to 0.20, below the
    // 1.0 that benchCheck sets for the running program, so a check that reads them all should find
    // nothing newer.
    std::string body = "[";
    for (int i = 0; i < 20; ++i) {
        if (i > 0) body += ",";
        body += R"({"AppName":"Quorvane","Version":"0.)" + std::to_string(i + 1) +
                R"(","Security Token":"t","ReleaseNotes":"<p>)" + notes +
                R"(</p>","LinuxBinary64bit":{"URL":"https://127.0.0.1/q.zip",)"
                R"("Hash":"d41d8cd98f00b204e9800998ecf8427e","ExecutableName":"quorvane"}})";
    }
    return body + "]";
}

// libcurl hands over the body in pieces, so each one is appended. Returning any other number than
// the bytes received would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The baseline: fetches the packet and checks its signature, without reading the JSON. Each call
// uses a new easy handle, so every round pays for its own connection and TLS handshake. The key
// stays the caller's to free.
bool plainFetchAndVerify(const std::string& url, const std::string& caFile, EVP_PKEY* key) {
    std::string packet;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &packet);
    const bool fetched = curl_easy_perform(easy) == CURLE_OK;
    curl_easy_cleanup(easy);
    if (!fetched) return false;
    const size_t lineEnd = packet.find('\n');
    // The first line is a five-character prefix followed by the signature in hex; the signed bytes
    // begin right after the newline.
    const auto signature = Tarn::DecodeHex(QByteArrayView(packet.data() + 5, qsizetype(lineEnd - 5)));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key);
    const int verified = EVP_DigestVerify(
        context, reinterpret_cast<const unsigned char*>(signature->constData()), size_t(signature->size()),
        reinterpret_cast<const unsigned char*>(packet.data() + lineEnd + 1), packet.size() - lineEnd - 1);
    EVP_MD_CTX_free(context);
    // OpenSSL returns 1 for a good signature, 0 for a bad one and may return a negative number on
    // other errors, so a plain truth test would take an error for success.
    return verified == 1;
}

void benchCheck(const QString& folder, const std::string& standinBinary) {
    // A fresh key pair for each run: the packet is signed with the private half, and both the
    // checker and the baseline get the public half.
    const auto keys = updatesign::generateKeyPair();
    const std::string packet = updatesign::signPacket(description(), keys.privateKeyPem);
    const QString site = QDir(folder).filePath("site");
    // This path under the site folder has to agree with the path in url below.
    QDir().mkpath(site + "/releases/timer");
    {
        QFile file(site + "/releases/timer/UpdateInformation.json");
        file.open(QIODevice::WriteOnly);
        file.write(packet.data(), qint64(packet.size()));
    }
    StandinProcess standin(standinBinary, site.toStdString());
    if (!standin.running()) {
        std::printf("the stand-in did not start: %s\n", standin.error().c_str());
        return;
    }
    const std::string url =
        "https://127.0.0.1:" + std::to_string(standin.port()) + "/releases/timer/UpdateInformation.json";
    // Set before the first ExecuteAsync; the plain fetch is given the same file as an argument
    // instead.
    qputenv("QUORVANE_CA_FILE", QByteArray::fromStdString(standin.caFile()));

    Tarn::SetAppVersion({1, 0, 0, 0, 69});
    // Answers each request to run a tool with a default ToolRun, so no outside process adds to the
    // measured time.
    Tarn::UpdateChecker::SetToolRunner(
        [](const QString&, const QStringList&, int) { return Tarn::UpdateChecker::ToolRun{}; });
    // An empty file stands for the installed program. Once it is set as the executable, each way
    // out of this function resets it with {}.
    QFile program(QDir(folder).filePath("program/quorvane"));
    QDir().mkpath(QDir(folder).filePath("program"));
    program.open(QIODevice::WriteOnly);
    program.close();
    Tarn::SetExecutableFileForTesting(program.fileName());

    auto checker = std::make_shared<Tarn::UpdateChecker>(folder, QStringLiteral("Tarn_Preferences"));
    checker->UpdateURL = QString::fromStdString(url);
    checker->AllowRedirection = true;
    checker->ServerPublicRSAKey = QString::fromStdString(keys.publicKeyHex);
    int completions = 0;
    QObject::connect(checker.get(), &Tarn::UpdateChecker::ExecuteAsyncComplete,
                     [&](Tarn::UpdateChecker*) { ++completions; });

    const auto der = Tarn::DecodeHex(QByteArrayView(QByteArray::fromStdString(keys.publicKeyHex)));
    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets a separate
    // cursor and der keeps its own start.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der->constData());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, long(der->size()));

    // One untimed run of each.
    plainFetchAndVerify(url, standin.caFile(), key);
    checker->ExecuteAsync();
    // The check finishes through a signal, so events must be processed while waiting. This is the
    // first check, hence a count of exactly 1.
    if (!QTest::qWaitFor([&] { return completions == 1; }, 20000)) {
        std::printf("the untimed update check did not complete\n");
        EVP_PKEY_free(key);
        Tarn::SetExecutableFileForTesting({});
        return;
    }

    std::vector<double> ours, plain;
    bool allGood = true;
    for (int round = 0; round < kCheckRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // The call stands left of && so that it still runs after an earlier failure; the other way
        // round, later rounds would skip the fetch and record times near zero.
        allGood = plainFetchAndVerify(url, standin.caFile(), key) && allGood;
        plain.push_back(seconds(timer));
        // Read before ExecuteAsync, so that a completion arriving at once is still seen as a
        // change by the loop below.
        const int before = completions;
        timer.restart();
        checker->ExecuteAsync();
        while (completions == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ours.push_back(seconds(timer));
        // Any other result, an offered update included, marks the whole run as failed in the
        // printed line.
        allGood = allGood && checker->Result() == Tarn::UpdateChecker::NoUpdateAvailable;
    }
    EVP_PKEY_free(key);
    // This ratio is our time over the baseline's, the reverse of the hash line: 1.20 means the
    // update check takes 20% longer.
    std::printf(
        "update check, %zu-byte packet: %.2f ms   plain libcurl + verify: %.2f ms   ratio %.2f   %s\n",
        packet.size(), median(ours) * 1e3, median(plain) * 1e3, median(ours) / median(plain),
        allGood ? "all verified" : "SOME FAILED");
    Tarn::SetExecutableFileForTesting({});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    // Drops log messages, so writing them neither adds to the timings nor mixes with the printed
    // results.
    platform::AppLog::setWriter([](const QString&, const QString&, bool) {});
    // Done before benchCheck creates its first curl handle.
    kits::ensureCurlReady();
    const QByteArray override = qgetenv("QUORVANE_STANDIN");
    const std::string standin = override.isEmpty() ? QUORVANE_STANDIN_PATH : override.toStdString();
    QTemporaryDir folder;
    // Just the first argument is looked at; with neither option both measurements run.
    const bool hashOnly = argc > 1 && std::string(argv[1]) == "--hash";
    const bool checkOnly = argc > 1 && std::string(argv[1]) == "--check";
    if (!checkOnly) benchHash(folder.path());
    if (!hashOnly) benchCheck(folder.path(), standin);
    return 0;
}
