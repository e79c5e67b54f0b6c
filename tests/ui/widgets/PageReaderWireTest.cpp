// The mark the program and its page reader put on what they write to each
// other: the digest of the wire's own definition, so that every configure
// of one tree, on any machine, gives the mark this build carries, and a
// change to the wire gives another.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "kits/QStringPrinter.h"
#include "ui/widgets/PageReaderWire.h"

namespace {

const QString kMarkScript = QStringLiteral(QUORVANE_SOURCE_DIR "/src/ui/widgets/ReaderWireMark.cmake");

// The mark a configure of the tree at `sourceDir` gives, as the build's own
// CMake code works it out.
QString configuredMark(const QString& sourceDir) {
    QProcess cmake;
    cmake.start(QStringLiteral(QUORVANE_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCE_DIR=") + sourceDir,
                 QStringLiteral("-DQT_VERSION=" QUORVANE_QT_VERSION), QStringLiteral("-P"), kMarkScript});
    if (!cmake.waitForFinished(-1) || cmake.exitCode() != 0) return {};
    return QString::fromUtf8(cmake.readAllStandardError()).trimmed();
}

TEST(PageReaderWireTest, EveryConfigureOfOneTreeGivesTheMarkThisBuildCarries) {
    const QString built = QString::number(ui::reader_wire::wireMark(), 16);
    EXPECT_EQ(configuredMark(QStringLiteral(QUORVANE_SOURCE_DIR)), built);
    EXPECT_EQ(configuredMark(QStringLiteral(QUORVANE_SOURCE_DIR)), built);
}

TEST(PageReaderWireTest, AChangedWireGivesAnotherMark) {
    const QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString folder = QStringLiteral("src/ui/widgets/");
    ASSERT_TRUE(QDir(tree.path()).mkpath(folder));
    for (const QString& name : QDir(QStringLiteral(QUORVANE_SOURCE_DIR "/src/ui/widgets"))
                                   .entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}))
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_SOURCE_DIR "/src/ui/widgets/") + name,
                                tree.filePath(folder + name)));
    const QString copied = configuredMark(tree.path());
    EXPECT_EQ(copied, QString::number(ui::reader_wire::wireMark(), 16));

    QFile limits(tree.filePath(folder + QStringLiteral("ReaderLimits.h")));
    ASSERT_TRUE(limits.open(QIODevice::Append));
    limits.write("// one more limit sent to the reader\n");
    limits.close();
    const QString changed = configuredMark(tree.path());
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_NE(changed, copied);
}

// Each message starts with the mark; one of another wire's is told.
TEST(PageReaderWireTest, AMessageOfAnotherWireIsToldApart) {
    QByteArray content = ui::reader_wire::encode(qint64(50'000'000));
    EXPECT_TRUE(ui::reader_wire::ofThisBuild(content));
    EXPECT_TRUE(ui::reader_wire::decodeBudget(content).has_value());
    content[7] = char(content[7] ^ 1);
    EXPECT_FALSE(ui::reader_wire::ofThisBuild(content));
    EXPECT_FALSE(ui::reader_wire::decodeBudget(content).has_value());
}

}  // namespace
