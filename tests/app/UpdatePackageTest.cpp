// The update package the README's recipe makes (scripts/make-update.sh):
// unpacked, it holds the program and everything the program runs beside
// it, so the version an update installs reads its pages in its own reader
// and loads its own modules and resources.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "core/Resources.h"
#include "kits/QStringPrinter.h"
#include "platform/SoundPlayer.h"
#include "ui/widgets/PageReaderClient.h"

namespace {

bool runs(const QString& program, const QStringList& arguments, const QString& folder = {}) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(-1);
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program << ' ' << arguments.join(' ') << ": "
                      << QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// The name the program looks for a file by beside itself, from the path it
// would use there.
QString nameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The page reader's name beside the program (tests name another reader).
QString readerName() {
    const QString chosen = ui::pageReaderProgram();
    ui::setPageReaderProgram({});
    const QString name = nameOf(ui::pageReaderProgram());
    ui::setPageReaderProgram(chosen);
    return name;
}

class UpdatePackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        const QString zip = work_.filePath(QStringLiteral("Quorvane-1.1-linux64.zip"));
        ASSERT_TRUE(
            runs(QStringLiteral("bash"), {QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/make-update.sh"), zip,
                                          QStringLiteral(QUORVANE_BINARY_DIR)}));
        ASSERT_TRUE(QDir(work_.path()).mkdir(QStringLiteral("unpacked")));
        ASSERT_TRUE(runs(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), zip}, unpacked()));
    }

    QString unpacked() const { return work_.filePath(QStringLiteral("unpacked")); }
    QString installed() const { return work_.filePath(QStringLiteral("unpacked/Quorvane")); }

    QTemporaryDir work_;
};

TEST_F(UpdatePackageTest, HoldsOneFolderWithTheProgramAndEveryFileItRunsBesideIt) {
    EXPECT_EQ(QDir(unpacked()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Quorvane")});
    const QStringList executables{QStringLiteral(QUORVANE_PROGRAM_NAME), readerName()};
    const QStringList modules{nameOf(platform::SoundModule::defaultCandidates().value(0)),
                              QStringLiteral(QUORVANE_ARCHIVE_MODULE_NAME)};
    for (const QString& name : executables + modules) {
        const QFileInfo file(QDir(installed()).filePath(name));
        EXPECT_TRUE(file.isFile() && file.isExecutable()) << name;
    }
    core::ResourceLoader resources(installed());
    EXPECT_TRUE(resources.complete());
    EXPECT_TRUE(resources.pin());
    EXPECT_TRUE(resources.zodirozeze());
    EXPECT_TRUE(resources.zodirozeze_sm());
}

// The reader the package carries speaks this program's wire: a page is
// read and shown, not refused.
TEST_F(UpdatePackageTest, ItsPageReaderReadsThisProgramsPages) {
    const QString savedReader = ui::pageReaderProgram();
    ui::setPageReaderProgram(QDir(installed()).filePath(readerName()));
    ui::PageRequest request;
    request.html = QStringLiteral("<p>What is new in 1.1.</p>");
    request.base = QUrl(QStringLiteral("http://127.0.0.1:1/notes-1.1.html"));
    const platform::BackgroundWork::CancelFlag running{false};
    const ui::ReadPage page = ui::readInReader(request, running);
    ui::setPageReaderProgram(savedReader);
    EXPECT_TRUE(page.document.contains(QStringLiteral("What is new in 1.1."))) << page.document;
    EXPECT_TRUE(page.logLines.filter(QStringLiteral("Page not shown")).isEmpty()) << page.logLines.join('\n');
}

}  // namespace
