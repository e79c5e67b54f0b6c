// Downloading and verifying a 100 MB installer through the offer window
// (transfer driver, length and MD5 check, owner-only file), beside
// `curl -o` + `md5sum` of the same file from the same stand-in, in one run.
//   bench_feed_download [rounds]   (Release build; offscreen)
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "StandinProcess.h"
#include "feedupdater/Installer.h"
#include "feedupdater/ui/UpdateWindow.h"
#include "platform/BackgroundWork.h"

namespace {

constexpr qint64 kInstallerBytes = 100 * 1000 * 1000;

// Nothing gets executed in this bench: start() only notes the path it was handed, and quit()
// raises the flag that main waits on to stop the clock.
class TimingLauncher : public feedupdater::InstallerLauncher {
public:
    int start(const QString& path) override {
        written = path;
        return 0;
    }
    void quit() override { quitted = true; }
    QString written;
    bool quitted = false;
};

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. With
// an even count it gives the upper middle value: four values give index 2, the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // atoi gives 0 for text that is no number, and max lifts that to one round, so median() has a
    // value to work on.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir site, home, scratch;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());

    QByteArray installer(kInstallerBytes, Qt::Uninitialized);
    // The fixed seed gives the same bytes, and so the same MD5, in every run.
    QRandomGenerator generator(18);
    // The count is in 32-bit words: 100,000,000 / 4 = 25,000,000 with no remainder, so no byte of
    // the uninitialized array is left unset.
    generator.fillRange(reinterpret_cast<quint32*>(installer.data()), installer.size() / 4);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Md5).toHex());
    {
        QFile file(site.filePath("install.bin"));
        file.open(QIODevice::WriteOnly);
        file.write(installer);
    }
    installer.clear();
    StandinProcess standin(QUORVANE_STANDIN_PATH, site.path().toStdString());
    if (!standin.running()) return 1;
    const QString caFile = QString::fromStdString(standin.caFile());
    qputenv("QUORVANE_CA_FILE", caFile.toLocal8Bit());
    const QString url = QStringLiteral("https://127.0.0.1:%1/install.bin").arg(standin.port());

    QApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    auto launcher = std::make_shared<TimingLauncher>();
    feedupdater::InstallerLauncher::install(launcher);

    std::vector<double> ours, baseline;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Without this reset the wait below would end at once from the second round on.
        launcher->quitted = false;
        auto* window = feedupdater::UpdateWindow::instance();
        window->Init("2.0", {}, url, kInstallerBytes, md5, "Quorvane");
        window->InstallButton->click();
        if (!QTest::qWaitFor([&] { return launcher->quitted; }, 120000)) return 3;
        ours.push_back(clock.nsecsElapsed() / 1e6);
        window->close();
        // Deferred deletions wait for an event loop that main never enters with exec(), so they
        // are sent by hand here, after this round's time was taken and before the next instance()
        // call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(launcher->written);

        clock.restart();
        const QString copy = scratch.filePath("install.bin");
        QProcess curl;
        curl.start("curl", {"-s", "--cacert", caFile, "-o", copy, url});
        curl.waitForFinished(120000);
        QProcess sum;
        sum.start("md5sum", {copy});
        sum.waitForFinished(120000);
        // md5sum prints the digest first and the file name after it, in lower-case hex as toHex()
        // gives it, so comparing the start is enough.
        const bool same = sum.readAllStandardOutput().startsWith(md5.toLatin1());
        baseline.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(copy);
        if (curl.exitCode() != 0 || !same) return 4;
        std::printf("round %d: feed updater %.1f ms, curl + md5sum %.1f ms\n", round + 1, ours.back(),
                    baseline.back());
    }
    const double a = median(ours), b = median(baseline);
    std::printf("median of %d: feed updater %.1f ms, curl + md5sum %.1f ms, ratio %.2f\n", rounds, a, b,
                a / b);
    return 0;
}
