/*
 * Checks how NamedStrings reads and saves its text files of tab-separated keys and values, working
 * on real files in a temporary folder. For reading, a test writes raw bytes, lets a store load
 * them and compares the entries and the read status. For saving, it fills a store, saves it and
 * compares the bytes on disk. A store remembers its file between calls, so the order of Read and
 * Save matters where Save gets no path. The scripted responder collects message texts, which lets
 * failing saves be checked without a dialog. Later tests look at permissions, links and inode
 * numbers to show that a save replaces the file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>

#include "ScriptedResponder.h"
#include "prefs/NamedStrings.h"

using prefs::NamedStrings;

namespace {

using ReadStatus = NamedStrings::ReadStatus;

// Caps the size of files this process writes; writing past it fails with
// an error instead of raising a signal.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, because the default action of SIGXFSZ ends the
    // process. The limit holds for the whole process, so keep the object's scope small.
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse order: the limit goes back first, so the old signal
    // handler is never active together with the low limit.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// Read and write for the owner, nothing for anyone else (Qt also reports
// the owner's rights as the current user's).
bool IsOwnerOnly(const QString& path) {
    // The user bits are masked out and the rest must match exactly. Mode 0600 leaves just the two
    // owner bits and passes; 0644 leaves group and other bits and fails, as does a missing file,
    // which has no bits.
    return (QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser)) ==
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The test framework builds a new fixture for each test, so the folder and the collected messages
// start empty. The folder is deleted with its contents when the fixture goes.
class PreferencesFileTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return dir.filePath(name); }

    // Returns the path so that the call can stand inside Read or a constructor. The local QFile
    // closes on return, which flushes the bytes before the caller opens the file. Truncating lets
    // table tests reuse the default name row after row.
    QString WriteFile(const QByteArray& bytes, const QString& name = QStringLiteral("test.preferences")) {
        const QString path = PathOf(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // A file that can't be opened gives a marker text, so it can't be mistaken for an empty file
    // in a comparison.
    static QByteArray Contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Uses a new store per call, so no entry carries over from an earlier one. The dictionary is
    // returned by value because the store ends here. The checks are EXPECT, since ASSERT can't be
    // used in a function that returns a value.
    NamedStrings::Dictionary Loaded(const QByteArray& bytes) {
        NamedStrings store;
        EXPECT_TRUE(store.Read(WriteFile(bytes), false));
        EXPECT_EQ(store.LastReadStatus(), ReadStatus::Loaded);
        return *store.Items();
    }

    QTemporaryDir dir;
    testing_support::ScopedScriptedResponder boxes;
};

TEST_F(PreferencesFileTest, LineEndsOfEveryKindLoadTheSameEntries) {
    // Only the first tab separates key from value: "b\t2\tx" gives key "b" with value "2\tx".
    const NamedStrings::Dictionary expected{{"a", "1"}, {"b", "2\tx"}, {"c", "3"}};
    EXPECT_EQ(Loaded("a\t1\r\nb\t2\tx\r\nc\t3\r\n"), expected);
    EXPECT_EQ(Loaded("a\t1\rb\t2\tx\rc\t3\r"), expected);
    EXPECT_EQ(Loaded("a\t1\nb\t2\tx\nc\t3\n"), expected);
    // Mixes two kinds of line end in one file and leaves the last line without one.
    EXPECT_EQ(Loaded("a\t1\r\nb\t2\tx\rc\t3"), expected);
}

TEST_F(PreferencesFileTest, LineRules) {
    const struct {
        const char* name;
        QByteArray file;
        NamedStrings::Dictionary expected;
    } cases[] = {
        {"empty file", "", {}},
        {"key without tab adds nothing", "lonely\n", {}},
        {"key without tab removes an earlier value", "k\tv\nk\n", {}},
        {"line starting with a tab is skipped", "\tv\nk\tv\n", {{"k", "v"}}},
        {"comment line is skipped", "#\tanything\n", {}},
        {"number sign with a word is a key", "# note\tx\n", {{"# note", "x"}}},
        {"second line wins", "k\tfirst\nk\tsecond\n", {{"k", "second"}}},
        {"list value", "k\ta\tb\n", {{"k", "a\tb"}}},
        {"nothing is trimmed",
         "interval \t 60 \ninterval\t60\n",
         {{"interval ", " 60 "}, {"interval", "60"}}},
        {"empty lines are skipped", "\n\n\r\nk\tv\n\n", {{"k", "v"}}},
        {"key with empty value adds nothing", "k\t\n", {}},
        {"empty list elements keep their places", "k\t\tx\n", {{"k", "\tx"}}},
        {"no final line end", "k\tv", {{"k", "v"}}},
        {"byte-order mark is not part of the key", "\xEF\xBB\xBFk\tv\n", {{"k", "v"}}},
    };
    // Lines apply in order: in "k\tv\nk\n" the first adds k and the second, having no value,
    // removes it again, so nothing is left. The row name is printed because a failure would
    // otherwise not tell which row it was.
    for (const auto& c : cases) EXPECT_EQ(Loaded(c.file), c.expected) << c.name;
}

TEST_F(PreferencesFileTest, ListValueReadsBackAsItsElements) {
    NamedStrings store;
    store.Read(WriteFile("k\ta\tb\n"));
    QStringList list;
    // The stored value "a\tb" is split at its tab into two elements.
    store.Get("k", list);
    EXPECT_EQ(list, (QStringList{"a", "b"}));
}

TEST_F(PreferencesFileTest, ReadReportsWhyNothingWasLoaded) {
    NamedStrings store;
    // The stale entry is set anew before each failing read; without it, an empty store afterwards
    // would not prove that Read clears old entries.
    store.Set("stale", "x");
    EXPECT_FALSE(store.Read(QString()));
    EXPECT_EQ(store.LastReadStatus(), ReadStatus::NoFile);
    EXPECT_TRUE(store.Items()->isEmpty());

    store.Set("stale", "x");
    EXPECT_FALSE(store.Read(PathOf("missing.preferences")));
    EXPECT_EQ(store.LastReadStatus(), ReadStatus::Missing);
    EXPECT_TRUE(store.Items()->isEmpty());

    // A folder exists under the name but can't be read as a file, so the status is Unreadable and
    // not Missing.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.preferences"));
    store.Set("stale", "x");
    EXPECT_FALSE(store.Read(PathOf("folder.preferences")));
    EXPECT_EQ(store.LastReadStatus(), ReadStatus::Unreadable);
    EXPECT_TRUE(store.Items()->isEmpty());
}

TEST_F(PreferencesFileTest, FileWithoutReadPermissionIsUnreadable) {
    const QString path = WriteFile("k\tv\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    // Some accounts, such as root, can open the file whatever its mode says. Trying it first skips
    // the test there instead of failing it.
    if (QFile(path).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that ignore permissions";
    NamedStrings store;
    EXPECT_FALSE(store.Read(path));
    EXPECT_EQ(store.LastReadStatus(), ReadStatus::Unreadable);
}

TEST_F(PreferencesFileTest, FarTooLargeFileIsUnreadable) {
    QByteArray huge(17 * 1024 * 1024, 'x');
    // The valid first line would load on its own, so the failure comes from what follows it. A
    // single line of 4 MiB is still accepted in a later test, so it's the 17 MiB that are too
    // much.
    huge.prepend("k\tv\n");
    NamedStrings store;
    EXPECT_FALSE(store.Read(WriteFile(huge)));
    EXPECT_EQ(store.LastReadStatus(), ReadStatus::Unreadable);
}

TEST_F(PreferencesFileTest, ConstructorLoadsTheFile) {
    NamedStrings store(WriteFile("k\tv\n"));
    EXPECT_EQ(store.Get("k", QStringLiteral("absent")), "v");
}

TEST_F(PreferencesFileTest, NastyContentNeverCrashesAndKeepsTheKeysThatParsed) {
    QByteArray random(64 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    QRandomGenerator generator(12345);
    for (char& byte : random) byte = static_cast<char>(generator.bounded(256));

    // Rows with zero bytes pass their length, because a plain C string would end at the first
    // zero: "a\0b\tv" would shrink to "a".
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"binary noise", random},
        {"only zero bytes", QByteArray(4096, '\0')},
        {"one huge line", QByteArray(4 * 1024 * 1024, 'a')},
        {"only tabs", QByteArray(1000, '\t')},
        {"only line ends", QByteArray("\r\r\n\n\r", 5).repeated(200)},
        {"invalid UTF-8", "\xFF\xFE\xC3\x28\tbad\xE2\x82"},
        {"overlong UTF-8", "\xC0\xAF\t\xE0\x80\xAF"},
        {"zero byte inside a key", QByteArray("a\0b\tv", 5)},
    };
    const QByteArray good = "good\tvalue\n";
    for (const auto& c : cases) {
        NamedStrings store;
        // The garbage sits between two good lines, each on a line of its own.
        EXPECT_TRUE(store.Read(WriteFile(good + c.file + "\n" + "tail\tend\n"))) << c.name;
        EXPECT_EQ(store.Get("good", QStringLiteral("lost")), "value") << c.name;
        EXPECT_EQ(store.Get("tail", QStringLiteral("lost")), "end") << c.name;
    }
}

TEST_F(PreferencesFileTest, SaveWritesOneLinePerEntry) {
    NamedStrings store;
    store.Set("interval", 60);
    store.Set("timerWindowOnTop", true);
    store.Set("list", QStringList{"a", "b"});
    const QString path = PathOf("out.preferences");
    EXPECT_TRUE(store.Save(path, true));
    const QByteArray lines = Contents(path);
    // Lines come out in key order, not in the order of the Set calls: list was set last but stands
    // in the middle.
    EXPECT_EQ(lines, "interval\t60\nlist\ta\tb\ntimerWindowOnTop\ttrue\n");
}

TEST_F(PreferencesFileTest, EmptyStoreSavesAnEmptyFile) {
    NamedStrings store;
    const QString path = PathOf("empty.preferences");
    EXPECT_TRUE(store.Save(path));
    EXPECT_TRUE(QFileInfo::exists(path));
    // An empty store still creates the file, with no bytes in it.
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(PreferencesFileTest, SaveAndReadRoundTrip) {
    NamedStrings store;
    store.Set("text", QStringLiteral("Grüße, \"quoted\" \\ end"));
    store.Set("number", 2.75);
    store.Set("flag", true);
    store.Set("colour", NamedStrings::Colour{1, 2, 3, 255});
    // The empty first element is saved as "list\t\tx\t y ". The key ends at the first tab, so the
    // second tab survives as the start of the value, and the spaces stay.
    store.Set("list", QStringList{"", "x", " y "});
    store.Set("file", QFileInfo(QStringLiteral("/some/where")));
    const QString path = PathOf("round.preferences");
    ASSERT_TRUE(store.Save(path));

    NamedStrings loaded;
    ASSERT_TRUE(loaded.Read(path));
    EXPECT_EQ(*loaded.Items(), *store.Items());
}

TEST_F(PreferencesFileTest, EntryWithEmptyValueIsSavedButNotReadBack) {
    NamedStrings store;
    // Goes straight into the dictionary, as do the odd entries of the next test, so Save meets
    // them as they are.
    store.Items()->insert("blank", "");
    store.Set("kept", "v");
    const QString path = PathOf("blank.preferences");
    ASSERT_TRUE(store.Save(path));
    EXPECT_EQ(Contents(path), "blank\t\nkept\tv\n");
    NamedStrings loaded(path);
    EXPECT_FALSE(loaded.Items()->contains("blank"));
}

TEST_F(PreferencesFileTest, EntriesThatWouldBreakTheLinesAreNotSaved) {
    NamedStrings store;
    store.Set("good", "v");
    // Written as they are, these entries would read back as something else. The last value would
    // give "value" = "line" plus a second entry "userToken" = "injected"; the key "tab\tkey" would
    // become "tab" with value "key\tx". Save leaves them out and still succeeds.
    store.Items()->insert("bad\nuserToken", "injected");
    store.Items()->insert("tab\tkey", "x");
    store.Items()->insert("", "x");
    store.Items()->insert("value", "line\nuserToken\tinjected");
    const QString path = PathOf("guarded.preferences");
    ASSERT_TRUE(store.Save(path));
    EXPECT_EQ(Contents(path), "good\tv\n");
}

TEST_F(PreferencesFileTest, SaveWithoutAFileUsesTheLastFile) {
    NamedStrings store;
    EXPECT_FALSE(store.Save()) << "no file yet: nothing happens";
    EXPECT_TRUE(boxes->texts().isEmpty());

    const QString path = PathOf("missing.preferences");
    // The read fails, yet the store remembers the path, so the later Save without a path creates
    // that file.
    EXPECT_FALSE(store.Read(path));
    store.Set("k", "v");
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(Contents(path), "k\tv\n");

    // Reading an empty path also forgets the remembered file.
    store.Read(QString());
    store.Set("k", "other");
    EXPECT_FALSE(store.Save()) << "after reading no file, there is no file to save to";
    EXPECT_EQ(Contents(path), "k\tv\n");
}

TEST_F(PreferencesFileTest, SavedFileIsOwnerOnlyAlsoWhenReplacingAnOpenFile) {
    const QString path = WriteFile("old\tcontent\n");
    // Starts with rights 0644, which the save must not carry over to the new file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    NamedStrings store;
    store.Set("userToken", "secret");
    ASSERT_TRUE(store.Save(path));
    EXPECT_TRUE(IsOwnerOnly(path));
    EXPECT_EQ(Contents(path), "userToken\tsecret\n");

    const QString fresh = PathOf("fresh.preferences");
    ASSERT_TRUE(store.Save(fresh));
    EXPECT_TRUE(IsOwnerOnly(fresh));
}

TEST_F(PreferencesFileTest, SaveReplacesTheFileAsAWhole) {
    const QString path = WriteFile("old\tcontent\n");
    // A reader holding the old file keeps seeing the old content: the new
    // file takes the name, the old one is not overwritten in place.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    NamedStrings store;
    store.Set("new", "content");
    ASSERT_TRUE(store.Save(path));
    EXPECT_EQ(old.readAll(), "old\tcontent\n");
    EXPECT_EQ(Contents(path), "new\tcontent\n");
    // No temporary file is left beside it.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(names.join(' ').contains("test.preferences.")) << names.join(' ').toStdString();
}

TEST_F(PreferencesFileTest, SaveReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    const QString victim = WriteFile("precious\tdata\n", QStringLiteral("victim"));
    const struct {
        const char* what;
        QString target;
    } cases[] = {{"a link to a file", victim}, {"a dangling link", PathOf("nowhere")}};
    for (const auto& c : cases) {
        const QString path = PathOf("linked.preferences");
        // The first pass leaves a regular file under this name, and QFile::link fails when the
        // name is taken.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(c.target, path)) << c.what;
        NamedStrings store;
        store.Set("idToken", "secret");
        ASSERT_TRUE(store.Save(path)) << c.what;
        EXPECT_EQ(Contents(victim), "precious\tdata\n") << c.what;
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(QFileInfo::exists(PathOf("nowhere"))) << c.what;
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << c.what;
        EXPECT_TRUE(IsOwnerOnly(path)) << c.what;
        EXPECT_EQ(Contents(path), "idToken\tsecret\n") << c.what;
    }
}

TEST_F(PreferencesFileTest, SaveIntoAMissingFolderBeepsAndTellsTheMember) {
    NamedStrings store;
    store.Set("k", "v");
    const QString path = PathOf("no-such-folder/x.preferences");
    EXPECT_FALSE(store.Save(path));
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("Can't create the text file \"%1\"").arg(path)});
    EXPECT_EQ(store.Get("k", QString()), "v") << "entries in memory are untouched";
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PreferencesFileTest, FailedWriteLeavesTheOldFileIntact) {
    const QString path = WriteFile("old\tcontent\n");
    NamedStrings store;
    store.Set("new", QString(200, QLatin1Char('x')));
    // Declared outside the block so that the limit is lifted before the checks run. The line to
    // save has 205 bytes, far more than the 32 allowed.
    bool saved = true;
    {
        // Files may grow to 32 bytes only, so writing the new content fails
        // half way (whatever rights the test runs with).
        FileSizeLimit limit(32);
        saved = store.Save(path);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(Contents(path), "old\tcontent\n");
    EXPECT_EQ(boxes->texts(), QStringList{QStringLiteral("Can't create the text file \"%1\"").arg(path)});
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names, QStringList{"test.preferences"}) << "no half-written file is left behind";
}

TEST_F(PreferencesFileTest, SaveOntoAFolderFails) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.preferences"));
    NamedStrings store;
    store.Set("k", "v");
    EXPECT_FALSE(store.Save(PathOf("folder.preferences")));
    EXPECT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(QFileInfo(PathOf("folder.preferences")).isDir());
}

// The inode number: a save that replaces the file gives it a new one.
ino_t InodeOf(const QString& path) {
    struct stat status {};
    // Gives 0 when the file can't be examined.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// Every save writes the file anew, also when it would hold the same bytes.
TEST_F(PreferencesFileTest, EverySaveReplacesTheFileEvenWhenNothingChanged) {
    const QString path = PathOf("same.preferences");
    NamedStrings store;
    store.Set("k", "v");
    ASSERT_TRUE(store.Save(path));
    const ino_t first = InodeOf(path);
    ASSERT_TRUE(store.Save(path));
    EXPECT_NE(InodeOf(path), first);
    EXPECT_EQ(Contents(path), "k\tv\n");

    store.Set("k", "w");
    ASSERT_TRUE(store.Save(path));
    EXPECT_EQ(Contents(path), "k\tw\n");
}

TEST_F(PreferencesFileTest, TheSameBytesWithWiderRightsAreSavedOwnerOnly) {
    // These are the very bytes the store will save, so skipping the write for equal content would
    // leave the wider rights in place.
    const QString path = WriteFile("k\tv\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    NamedStrings store;
    store.Set("k", "v");
    ASSERT_TRUE(store.Save(path));
    EXPECT_TRUE(IsOwnerOnly(path));
    EXPECT_EQ(Contents(path), "k\tv\n");
}

}  // namespace
