#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "feedupdater/LastUpdateVersion.h"
#include "feedupdater/Transcript.h"

namespace {

using namespace feedupdater;

TEST(LastUpdateVersionIni, KeptUnderTheKeyPathAndReadAnew) {
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("config/Registry.ini"));
    IniPrefStore store(path);
    EXPECT_EQ(store.LoadPrefValue(QStringLiteral("Quorvane"), QStringLiteral("LastUpdateVersion")),
              QString());
    store.SavePrefValue(QStringLiteral("Quorvane"), QStringLiteral("LastUpdateVersion"),
                        QStringLiteral("2.1 Beta"));

    // Another store over the same file sees it: nothing is cached.
    EXPECT_EQ(
        IniPrefStore(path).LoadPrefValue(QStringLiteral("Quorvane"), QStringLiteral("LastUpdateVersion")),
        QStringLiteral("2.1 Beta"));
    QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("HKEY_CURRENT_USER/Software/Quorvane/LastUpdateVersion")).toString(),
              QStringLiteral("2.1 Beta"));

    store.SavePrefValue(QStringLiteral("Quorvane"), QStringLiteral("LastUpdateVersion"), QString());
    EXPECT_EQ(store.LoadPrefValue(QStringLiteral("Quorvane"), QStringLiteral("LastUpdateVersion")),
              QString());
}

TEST(LastUpdateVersionIni, KeyNameCannotReachOtherGroups) {
    EXPECT_EQ(IniPrefStore::groupOf(QStringLiteral("../Other/Key")),
              QStringLiteral("HKEY_CURRENT_USER/Software/.. Other Key"));
    EXPECT_EQ(IniPrefStore::groupOf(QStringLiteral("A\\B")),
              QStringLiteral("HKEY_CURRENT_USER/Software/A B"));
}

TEST(Transcript, EncodingAndLineEnds) {
    const struct {
        QByteArray debug;
        QByteArray written;
    } cases[] = {
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},
        {"caf\xc3\xa9\r\n", "caf\xc3\xa9\n"},
        {"caf\xe9\r", "caf\xc3\xa9\n"},  // not UTF-8: each byte as Latin-1
        {"", ""},
    };
    QTemporaryDir temp;
    for (const auto& c : cases) {
        ASSERT_TRUE(writeTranscript(temp.path(), c.debug));
        QFile file(QDir(temp.path()).filePath(QStringLiteral("Updater.log")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.written) << c.debug.toStdString();
    }
}

TEST(Transcript, ReplacesAPlantedLinkInsteadOfFollowingIt) {
    QTemporaryDir temp;
    const QString victim = temp.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    ASSERT_TRUE(QFile::link(victim, temp.filePath(QStringLiteral("Updater.log"))));
    ASSERT_TRUE(writeTranscript(temp.path(), "trace"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("untouched"));
}

TEST(Transcript, UnwritableFolderIsIgnored) {
    EXPECT_FALSE(writeTranscript(QStringLiteral("/proc/no-such-folder"), "trace"));
}

}  // namespace
