#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <future>

#include "EventWait.h"
#include "UpdaterTestSupport.h"
#include "kits/QStringPrinter.h"

namespace {

using Tarn::UpdateChecker;

class IgnoredVersions : public ::testing::Test {
protected:
    QString file() const { return QDir(folder.path()).filePath("Tarn_Preferences"); }
    void write(const QByteArray& content) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray onDisk() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<UpdateChecker> make() {
        return std::make_unique<UpdateChecker>(folder.path(), QStringLiteral("Tarn_Preferences"));
    }

    QTemporaryDir folder;
    updater_testing::CheckerEnvironment env;
};

TEST_F(IgnoredVersions, NoFileGivesAnEmptyList) {
    auto checker = make();
    EXPECT_TRUE(checker->IgnoreVersionsPref().isEmpty());
    EXPECT_EQ(env.log, (QStringList{"UpdateChecker: LoadPrefs", "UpdateChecker: File not found"}));
}

TEST_F(IgnoredVersions, APipeInPlaceOfTheFileNeverBlocksTheStart) {
    const QByteArray fifo = QFile::encodeName(file());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    auto made = std::async(std::launch::async, [this] { return make(); });
    const bool returned = static_cast<bool>(testing_support::waitUntilWithoutEvents(
        [&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    if (!returned) {
        // Lets the blocked reader through, so the failure ends the test.
        const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        ::close(writer);
    }
    const auto checker = made.get();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(checker->IgnoreVersionsPref().isEmpty());
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: the skipped-versions file was set aside"), 1);
    // The next save writes a regular file in its place.
    checker->IgnoreVersion(QStringLiteral("1.2"));
    EXPECT_TRUE(QFileInfo(file()).isFile());
}

TEST_F(IgnoredVersions, ALinkInPlaceOfTheFileIsNotRead) {
    const QString elsewhere = QDir(folder.path()).filePath("elsewhere");
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write(R"({"IgnoreVersionsPref":["9.9"]})");
    target.close();
    ASSERT_TRUE(QFile::link(elsewhere, file()));
    auto checker = make();
    EXPECT_TRUE(checker->IgnoreVersionsPref().isEmpty());
}

struct LoadCase {
    const char* name;
    QByteArray content;
    QStringList versions;
    bool setAside;
};
class LoadedFiles : public IgnoredVersions, public ::testing::WithParamInterface<LoadCase> {};
TEST_P(LoadedFiles, GiveTheirVersionsOrAreSetAside) {
    write(GetParam().content);
    auto checker = make();
    EXPECT_EQ(checker->IgnoreVersionsPref(), GetParam().versions);
    EXPECT_EQ(QFileInfo::exists(file() + ".damaged"), GetParam().setAside);
    if (GetParam().setAside) {
        EXPECT_EQ(env.linesStartingWith("UpdateChecker: the skipped-versions file was set aside"), 1);
        EXPECT_EQ(QFile(file() + ".damaged").size(), GetParam().content.size());
    }
}
INSTANTIATE_TEST_SUITE_P(
    Table, LoadedFiles,
    ::testing::Values(
        LoadCase{"TwoVersions", R"({"IgnoreVersionsPref":["1.2","1.3b1"]})", {"1.2", "1.3b1"}, false},
        LoadCase{"ANumberIsItsText", R"({"IgnoreVersionsPref":[1.5, "2"]})", {"1.5", "2"}, false},
        LoadCase{"EmptyObject", "{}", {}, false}, LoadCase{"OtherMembers", R"({"x":[1]})", {}, false},
        LoadCase{"Blank", "  \n", {}, false}, LoadCase{"NotJson", "{\"IgnoreVersionsPref\":[", {}, true},
        LoadCase{"NotAnObject", "[]", {}, true},
        LoadCase{"ListIsNoArray", R"({"IgnoreVersionsPref":"1.2"})", {}, true},
        LoadCase{"Oversized", QByteArray(300 * 1024, ' ') + "{}", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IgnoredVersions, EachSkipIsSavedAtOnceOwnerOnlyInOrder) {
    auto checker = make();
    checker->IgnoreVersion(QStringLiteral("1.3"));
    EXPECT_EQ(QFileInfo(file()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    checker->IgnoreVersion(QStringLiteral("1.2b4"));
    checker->IgnoreVersion(QStringLiteral("1.3"));
    checker->IgnoreVersion(QStringLiteral("1.2B4"));
    checker->IgnoreVersion(QString());
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: IgnoreVersion "), 2);
    // Read back without the checker being destroyed: the skips are on disk already.
    auto second = make();
    EXPECT_EQ(second->IgnoreVersionsPref(), (QStringList{"1.3", "1.2b4"}));
    EXPECT_TRUE(onDisk().contains("\n"));  // the indented layout
}

TEST_F(IgnoredVersions, ResetAndDestructionWriteAnEmptyArray) {
    {
        auto checker = make();
        checker->IgnoreVersion(QStringLiteral("1.3"));
        checker->ResetIgnored();
    }
    EXPECT_EQ(Tarn::ParseJSON(onDisk()), Tarn::JSONItem::parse(R"({"IgnoreVersionsPref":[]})"));
}

}  // namespace
