// The update window's two heavy steps beside the tools a person would use:
// unpacking a 100 MB zip of many files (beside bsdtar -xf of the same zip)
// and downloading a 100 MB file from the stand-in over TLS (beside curl).
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <random>

#include "StandinProcess.h"
#include "platform/BackgroundWork.h"
#include "updater/ArchiveUnpack.h"
#include "updater/HTTPSocketAsync.h"

namespace {

constexpr int kFiles = 400;
constexpr int kFileBytes = 256 * 1024;  // 400 x 256 KiB = 100 MiB unpacked
// The same 104,857,600 bytes as the unpacked zip, so both benches move equal amounts.
constexpr qint64 kDownloadBytes = 100LL * 1024 * 1024;

// Made on first use and shared by both benches for the zip, the unpacked folders, the served site
// and the download. QTemporaryDir removes it with its contents when the program exits.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Text-like data: compresses about as well as a program's files do.
QByteArray fileContent(std::mt19937& random) {
    // Every word is padded to seven characters, with the eighth place for the closing zero;
    // appending 7 bytes leaves that zero out.
    static const char kWords[][8] = {"update ", "window ", "member ", "session", "focus  ", "quorvan"};
    QByteArray bytes;
    bytes.reserve(kFileBytes);
    while (bytes.size() < kFileBytes) bytes.append(kWords[random() % 6], 7);
    // Whole words overshoot the size: 37,450 of them make 262,150 bytes, and this cuts the last 6
    // so that each file is exactly kFileBytes.
    bytes.resize(kFileBytes);
    return bytes;
}

// Write callback for libarchive, which expects the number of bytes taken. QFile::write gives -1 on
// failure, and libarchive treats a negative return as an error.
la_ssize_t writeToFile(archive*, void* file, const void* data, size_t size) {
    return static_cast<QFile*>(file)->write(static_cast<const char*>(data), qint64(size));
}

// Builds the zip on the first call and afterwards just returns its path, so both variants of
// BM_UnpackZip unpack the same file.
const QString& bigZip() {
    static const QString path = [] {
        const QString zip = scratch().filePath(QStringLiteral("big.zip"));
        QFile file(zip);
        file.open(QIODevice::WriteOnly);
        archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        archive_write_open(writer, &file, nullptr, &writeToFile, nullptr);
        // The fixed seed gives the same contents on every run. One generator serves all the files,
        // so it moves on from file to file instead of repeating the first one.
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray content = fileContent(random);
            archive_entry* entry = archive_entry_new();
            // Spreads the files over 20 folders of 20 each: i = 23 becomes App/part3/file23.dat.
            archive_entry_set_pathname(
                entry, QStringLiteral("App/part%1/file%2.dat").arg(i % 20).arg(i).toUtf8().constData());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, content.size());
            // The header carries the name, type and size set above, and must be written before the
            // entry's data.
            archive_write_header(writer, entry);
            archive_write_data(writer, content.constData(), size_t(content.size()));
            archive_entry_free(entry);
        }
        // Closing writes the zip's central directory through writeToFile, so it has to happen
        // while file is still open. The QFile then closes as the lambda returns, before anyone
        // reads the zip.
        archive_write_close(writer);
        archive_write_free(writer);
        return zip;
    }();
    return path;
}

// False, with the reason on state, when the comparison tool is not installed:
// that bench is skipped and the others still run.
bool baselineToolFound(benchmark::State& state, const QString& tool, const char* reason) {
    // findExecutable searches PATH and returns an empty string when the tool is not there.
    if (!QStandardPaths::findExecutable(tool).isEmpty()) return true;
    state.SkipWithError(reason);
    return false;
}

// Argument 0 measures the program's own unpacking, 1 measures bsdtar.
void BM_UnpackZip(benchmark::State& state) {
    const bool withBsdtar = state.range(0) == 1;
    if (withBsdtar &&
        !baselineToolFound(state, QStringLiteral("bsdtar"), "bsdtar is not installed (libarchive-tools)"))
        return;
    // Called before the timing loop, so building the zip is not counted.
    const QString zip = bigZip();
    int round = 0;
    for (auto _ : state) {
        // A folder of its own for each round, out0 to out4. The second variant uses the same names
        // again, which works because each round removes its folder.
        const QString target = scratch().filePath(QStringLiteral("out%1").arg(round++));
        QDir().mkpath(target);
        bool unpacked = true;
        if (withBsdtar) {
            // execute returns the exit code, or a negative number when the tool cannot start or
            // crashes, so 0 alone counts as success.
            unpacked = QProcess::execute(QStringLiteral("bsdtar"),
                                         {QStringLiteral("-xf"), zip, QStringLiteral("-C"), target}) == 0;
            if (!unpacked) state.SkipWithError("bsdtar failed");
        } else if (!Tarn::unpackZipArchive(zip, target).isEmpty()) {
            // unpackZipArchive reports failure by returning something non-empty.
            unpacked = false;
            state.SkipWithError("unpacking failed");
        }
        // Timing calls after a skip abort the run: stop here instead.
        if (!unpacked) {
            QDir(target).removeRecursively();
            break;
        }
        // Deleting 400 files would otherwise count as unpacking time.
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    state.SetLabel(withBsdtar ? "bsdtar -xf" : "Tarn::ZipShell");
    // Counts unpacked bytes, not the size of the zip: five rounds make 524,288,000. Widening
    // kFiles first keeps the product out of int.
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}
BENCHMARK(BM_UnpackZip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

struct Site {
    QString folder;
    std::unique_ptr<StandinProcess> standin;
};

Site& site() {
    static Site s = [] {
        Site made;
        made.folder = scratch().filePath(QStringLiteral("site"));
        QDir().mkpath(made.folder);
        QFile file(made.folder + QStringLiteral("/big.bin"));
        file.open(QIODevice::WriteOnly);
        std::mt19937 random(11);
        QByteArray block(1024 * 1024, '\0');
        for (qint64 written = 0; written < kDownloadBytes; written += block.size()) {
            // Random bytes, refilled for each of the 100 blocks, so compression could not make the
            // transfer smaller.
            for (auto& byte : block) byte = char(random());
            file.write(block);
        }
        file.close();
        const char* binary = std::getenv("QUORVANE_STANDIN");
        made.standin = std::make_unique<StandinProcess>(binary != nullptr ? binary : QUORVANE_STANDIN_PATH,
                                                        made.folder.toStdString());
        return made;
    }();
    return s;
}

QString bigUrl() { return QStringLiteral("https://127.0.0.1:%1/big.bin").arg(site().standin->port()); }

void BM_Download(benchmark::State& state) {
    const bool withCurl = state.range(0) == 1;
    if (!site().standin->running()) {
        state.SkipWithError(site().standin->error().c_str());
        return;
    }
    if (withCurl && !baselineToolFound(state, QStringLiteral("curl"), "curl is not installed")) return;
    const QString caFile = QString::fromStdString(site().standin->caFile());
    qputenv("QUORVANE_CA_FILE", caFile.toUtf8());
    const QString target = scratch().filePath(QStringLiteral("download.bin"));
    for (auto _ : state) {
        if (withCurl) {
            const int code =
                QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--cacert"),
                                                           caFile, QStringLiteral("-o"), target, bigUrl()});
            // With -f curl exits with an error code on an HTTP error status, so an error page does
            // not pass for a download.
            if (code != 0) {
                state.SkipWithError("curl failed");
                break;
            }
        } else {
            // A new socket for every round, as curl is a new process for every round.
            Tarn::HTTPSocketAsync socket;
            socket.SetLargestReplyBytes(0);
            QEventLoop loop;
            // Stays 0 when Error ends the loop, so a failed connection and a reply other than 200
            // both end in the check below.
            int status = 0;
            QObject::connect(&socket, &Tarn::HTTPSocketAsync::FileReceived,
                             [&](const QString&, int s, const QString&) {
                                 status = s;
                                 loop.quit();
                             });
            QObject::connect(&socket, &Tarn::HTTPSocketAsync::Error,
                             [&](const Tarn::SocketError&) { loop.quit(); });
            // The signals are connected before the request starts; the loop then runs until one of
            // them quits it.
            socket.Get(bigUrl(), target);
            loop.exec();
            if (status != 200) {
                state.SkipWithError("download failed");
                break;
            }
        }
    }
    state.SetLabel(withCurl ? "curl" : "Tarn::HTTPSocketAsync");
    state.SetBytesProcessed(state.iterations() * kDownloadBytes);
}
BENCHMARK(BM_Download)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Created after the application object and so destroyed before it; it covers all the
    // benchmarks.
    platform::BackgroundWork backgroundWork;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
