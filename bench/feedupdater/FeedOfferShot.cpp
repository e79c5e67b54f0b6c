// Saves a picture of the feed updater's offer window, with release notes
// from the stand-in: feed_offer_shot OUT.png (run under Xvfb).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "StandinProcess.h"
#include "feedupdater/ui/UpdateWindow.h"
#include "platform/BackgroundWork.h"
#include "ui/widgets/HelpBrowser.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir site;
    QDir().mkpath(site.filePath("feed"));
    QFile notes(site.filePath("feed/notes-1.1.0.html"));
    notes.open(QIODevice::WriteOnly);
    notes.write(
        "<h3>Quorvane 1.1.0</h3><ul>"
        "<li>Reminders now name the session's task.</li>"
        "<li>The session window remembers its place on every screen.</li>"
        "<li>Faster start when an account is stored.</li>"
        "<li>Fixes: the member list no longer flickers when a member leaves.</li></ul>");
    notes.close();
    StandinProcess standin(QUORVANE_STANDIN_PATH, site.path().toStdString());
    if (!standin.running()) return 1;
    qputenv("QUORVANE_CA_FILE", QByteArray::fromStdString(standin.caFile()));
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(standin.port());

    QApplication app(argc, argv);
    platform::BackgroundWork backgroundWork;
    auto* window = feedupdater::UpdateWindow::instance();
    // Only the notes have to load: InstallButton is never clicked here, so the size of 1 and the
    // MD5 "0" are mere filler, and no install.sh is put in the site folder.
    window->Init("1.1.0", base + "/feed/notes-1.1.0.html", base + "/feed/install.sh", 1, "0", "Quorvane");
    auto save = [window, out] {
        window->grab().save(out);
        QApplication::quit();
    };
    // The signal is followed by 300 ms of running event loop, in which late lay-out and painting
    // can finish: a page shown at 1 s is saved at about 1.3 s.
    QObject::connect(window->web, &ui::HelpBrowser::pageShown, window,
                     [save] { QTimer::singleShot(300, save); });
    // Should pageShown never come, the window is saved as it stands after 10 s and the program
    // still ends.
    QTimer::singleShot(10000, save);
    return QApplication::exec();
}
