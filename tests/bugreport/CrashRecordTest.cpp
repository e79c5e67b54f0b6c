/*
 * Checks how a crash record's text is parsed, how a record file is accepted from disk, how log
 * lines after a byte offset are collected, and how a signal is worded as a crash reason. The
 * parser tests derive their inputs from one good record by replacing a piece of it, which
 * separates damage that refuses the record from damage that is mended within its line. The file
 * and log tests share a fixture that writes real files with chosen permissions, so that links,
 * FIFOs and foreign folders are met as the file system presents them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "EventWait.h"
#include "bugreport/CrashHooks.h"
#include "bugreport/CrashRecord.h"

namespace BugReporter {
namespace {

// The base for the parser cases. Texts such as "main", "1234" and "pid: 42" occur once each, so
// one replace changes one place; a new field that repeats them would alter several cases at once.
// The address 10 is hexadecimal, as signalReason writes it.
const QByteArray kGood =
    "quorvane crash record 1\nreason: SIGSEGV at 10\npid: 42\nlog-offset: 1234\nmessage: \nbacktrace:\n"
    "prog(main+0x1) [0x1]\nprog(+0x2) [0x2]\n";

TEST(CrashRecord, ReadsAWellFormedRecord) {
    QString why;
    const auto record = parseCrashRecord(kGood, &why);
    // Must be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(record.has_value()) << why.toStdString();
    EXPECT_EQ(record->reason, QStringLiteral("SIGSEGV at 10"));
    EXPECT_EQ(record->pid, 42);
    EXPECT_EQ(record->logOffset, 1234);
    EXPECT_EQ(record->fatalMessage, QString());
    EXPECT_EQ(record->backtrace, (QStringList{"prog(main+0x1) [0x1]", "prog(+0x2) [0x2]"}));

    // The message is decoded as UTF-8, so the bytes C3 A9 come back as the single character é. A
    // record with no frames after the backtrace key is still well formed.
    const auto withMessage = parseCrashRecord(
        "quorvane crash record 1\nreason: SIGABRT at 0\npid: 1\nlog-offset: 0\nmessage: boom "
        "\xC3\xA9\nbacktrace:\n");
    ASSERT_TRUE(withMessage.has_value());
    EXPECT_EQ(withMessage->fatalMessage, QStringLiteral("boom é"));
    EXPECT_TRUE(withMessage->backtrace.isEmpty());
}

TEST(CrashRecord, RefusesAnythingElse) {
    // QByteArray::replace edits in place, hence a fresh copy of kGood for each row. The huge
    // offset has 22 digits, more than 64 bits can hold, and the frame case reaches 302 frames with
    // the two already there.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"no final line end", QByteArray(kGood).chopped(1)},
        {"wrong header", QByteArray(kGood).replace("record 1", "record 2")},
        {"empty reason", QByteArray(kGood).replace("reason: SIGSEGV at 10", "reason: ")},
        {"missing reason key", QByteArray(kGood).replace("reason: ", "cause: ")},
        {"negative pid", QByteArray(kGood).replace("pid: 42", "pid: -42")},
        {"zero pid", QByteArray(kGood).replace("pid: 42", "pid: 0")},
        {"pid with letters", QByteArray(kGood).replace("pid: 42", "pid: 4x2")},
        {"huge offset", QByteArray(kGood).replace("1234", "1234567890123456789012")},
        {"keys out of order",
         QByteArray(kGood).replace("pid: 42\nlog-offset: 1234", "log-offset: 1234\npid: 42")},
        {"no backtrace key", QByteArray(kGood).replace("backtrace:", "frames:")},
        {"too many frames", QByteArray(kGood) + QByteArray("f\n").repeated(300)},
        {"too large", QByteArray(kGood) + QByteArray(2 * 1024 * 1024, 'x') + '\n'},
    };
    for (const auto& [name, bytes] : cases) {
        // Declared inside the loop so that a reason left by an earlier case cannot pass for this
        // one's.
        QString why;
        EXPECT_FALSE(parseCrashRecord(bytes, &why).has_value()) << name;
        EXPECT_FALSE(why.isEmpty()) << name;
    }
}

// A long symbol or a folder name in another encoding costs its line's
// oddity, never the record.
TEST(CrashRecord, KeepsTheRecordAndMendsOddLines) {
    const QString mended = QString(QChar::ReplacementCharacter);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
        QString firstFrame;
    };
    // Each odd byte becomes one replacement character: C3 followed by "+" is an incomplete UTF-8
    // sequence, and the NUL needs the explicit length 4 because a C string would end at it. For
    // the long line, "prog(" takes 5 characters of the limit, leaving kLongestRecordLine - 5 for
    // the x's.
    const Case cases[] = {
        {"control character in the reason", QByteArray(kGood).replace("SIGSEGV", "SIG\x01SEGV"),
         "SIG" + mended + "SEGV at 10", "prog(main+0x1) [0x1]"},
        {"bad UTF-8", QByteArray(kGood).replace("main+0x1", "main\xC3+0x1"), "SIGSEGV at 10",
         "prog(main" + mended + "+0x1) [0x1]"},
        {"NUL inside", QByteArray(kGood).replace("main", QByteArray("ma\0n", 4)), "SIGSEGV at 10",
         "prog(ma" + mended + "n+0x1) [0x1]"},
        {"too long a line", QByteArray(kGood).replace("main+0x1", QByteArray(5000, 'x')), "SIGSEGV at 10",
         "prog(" + QString(kLongestRecordLine - 5, QLatin1Char('x'))},
    };
    for (const Case& c : cases) {
        QString why;
        const auto record = parseCrashRecord(c.bytes, &why);
        ASSERT_TRUE(record.has_value()) << c.name << ": " << why.toStdString();
        EXPECT_EQ(record->reason, c.reason) << c.name;
        // The count and the untouched second frame show that mending or cutting one line neither
        // splits it nor spills into the next.
        ASSERT_EQ(record->backtrace.size(), 2) << c.name;
        EXPECT_EQ(record->backtrace[0], c.firstFrame) << c.name;
        EXPECT_EQ(record->backtrace[1], QStringLiteral("prog(+0x2) [0x2]")) << c.name;
    }
    // The limit counts the value without its key, so a full kLongestRecordLine of m's remains. The
    // bad byte FF comes after 6000 of them, past the cut, and leaves no replacement character.
    const auto longMessage = parseCrashRecord(
        QByteArray(kGood).replace("message: ", "message: " + QByteArray(6000, 'm') + "\xFF"));
    ASSERT_TRUE(longMessage.has_value());
    EXPECT_EQ(longMessage->fatalMessage, QString(kLongestRecordLine, QLatin1Char('m')));
}

// C1 controls and the bidi embeddings, overrides and isolates go the way
// of the C0 controls, in the reason, the message and the frames alike;
// their neighbours stay.
TEST(CrashRecord, ReplacesC1ControlsAndBidiControls) {
    const QString mended = QString(QChar::ReplacementCharacter);
    const char16_t replaced[] = {0x80,   0x85,   0x9b,   0x9f,   0x202a, 0x202b, 0x202c,
                                 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069};
    for (const char16_t c : replaced) {
        // Encoded as valid UTF-8 (0x80 becomes C2 80), so the replacement asked for here is due to
        // the character itself and not to a decoding error.
        const QByteArray odd = QString(QChar(c)).toUtf8();
        const QByteArray bytes = QByteArray(kGood)
                                     .replace("SIGSEGV", "SIG" + odd + "SEGV")
                                     .replace("message: ", "message: a" + odd + "b")
                                     .replace("main", "ma" + odd + "in");
        const auto record = parseCrashRecord(bytes);
        ASSERT_TRUE(record.has_value()) << std::hex << int(c);
        EXPECT_EQ(record->reason, "SIG" + mended + "SEGV at 10") << std::hex << int(c);
        EXPECT_EQ(record->fatalMessage, "a" + mended + "b") << std::hex << int(c);
        EXPECT_EQ(record->backtrace[0], "prog(ma" + mended + "in+0x1) [0x1]") << std::hex << int(c);
    }
    // Mostly the edges of the replaced ranges: 0xa0 follows 0x9f, 0x2029 and 0x202f enclose 0x202a
    // to 0x202e, and 0x2065 and 0x206a enclose 0x2066 to 0x2069. An off-by-one in a range check
    // shows up here.
    const char16_t kept[] = {0x7e, 0xa0, 0xe9, 0x2029, 0x202f, 0x2065, 0x206a};
    for (const char16_t c : kept) {
        const QString reason = "SIG" + QString(QChar(c)) + "SEGV";
        const auto record =
            parseCrashRecord(QByteArray(kGood).replace("SIGSEGV at 10", reason.toUtf8() + " at 10"));
        ASSERT_TRUE(record.has_value()) << std::hex << int(c);
        EXPECT_EQ(record->reason, reason + " at 10") << std::hex << int(c);
    }
}

class RecordFile : public ::testing::Test {
protected:
    // Writing the same name again replaces the earlier content. Permissions are set explicitly
    // after closing, since those of a newly created file depend on the process's umask. EXPECT is
    // used because ASSERT cannot return from a function with a result.
    QString write(const QString& name, const QByteArray& bytes, QFileDevice::Permissions permissions) {
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QFile::setPermissions(path, permissions);
        return path;
    }
    QTemporaryDir folder;
    // A second folder outside the first, for files that must be refused or not followed because of
    // where they lie. Both folders are new for each test and removed with it.
    QTemporaryDir elsewhere;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
};

TEST_F(RecordFile, AcceptsOnlyAnOwnerOnlyRegularFileInTheFolder) {
    QString why;
    EXPECT_TRUE(readCrashRecordFile(write("a.record", kGood, ownerOnly), folder.path(), &why).has_value())
        << why.toStdString();

    // One extra bit is enough to refuse: the modes tried are 0640 and 0602.
    for (const QFileDevice::Permission shared : {QFileDevice::ReadGroup, QFileDevice::WriteOther}) {
        EXPECT_FALSE(readCrashRecordFile(write("b.record", kGood, ownerOnly | shared), folder.path(), &why));
        EXPECT_EQ(why, QStringLiteral("the record is not the owner's alone"));
    }

    const QString outside = QDir(elsewhere.path()).filePath("c.record");
    QFile::copy(write("c.record", kGood, ownerOnly), outside);
    // Content and permissions match the accepted record, which leaves the location as the ground
    // for refusal.
    QFile::setPermissions(outside, ownerOnly);
    EXPECT_FALSE(readCrashRecordFile(outside, folder.path(), &why));
    EXPECT_EQ(why, QStringLiteral("the record is not in the program's data folder"));
    // This path begins with the folder's own path but its ".." steps lead to the folder's parent,
    // so comparing the beginning of the text would not be enough.
    EXPECT_FALSE(readCrashRecordFile(QDir(folder.path()).filePath("../x/../c.record"), folder.path(), &why));

    const QString link = QDir(folder.path()).filePath("link.record");
    // The target is a.record, accepted above under its own name, so what is refused here is the
    // link.
    ASSERT_TRUE(QFile::link(QDir(folder.path()).filePath("a.record"), link));
    EXPECT_FALSE(readCrashRecordFile(link, folder.path(), &why));

    EXPECT_FALSE(readCrashRecordFile(QDir(folder.path()).filePath("missing.record"), folder.path(), &why));
    const QString big = write("big.record", kGood + QByteArray(kLargestCrashRecordBytes, 'x'), ownerOnly);
    EXPECT_FALSE(readCrashRecordFile(big, folder.path(), &why));
    EXPECT_EQ(why, QStringLiteral("the record is too large"));
    const QString fifo = QDir(folder.path()).filePath("fifo.record");
    // Mode 0600 keeps the permission check from being the one that refuses. Nothing ever writes to
    // this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readCrashRecordFile(fifo, folder.path(), &why));
    EXPECT_EQ(why, QStringLiteral("the record is not a regular file"));
}

TEST_F(RecordFile, LogLinesSinceTheOffsetLoseTheirCategory) {
    const QByteArray before = "[APP] [2026-01-01 00:00:00] before\n";
    const QString log = write(
        "vlQuorvane.log",
        before + "[APP] [2026-01-01 00:00:01] after one\n[APP] [2026-01-01 00:00:02] after two\n", ownerOnly);
    // The offset is the 35 bytes of the first line, so reading starts exactly at "[APP]" of the
    // second, which is kept whole.
    EXPECT_EQ(logLinesSince(log, before.size()),
              (QStringList{"[2026-01-01 00:00:01] after one", "[2026-01-01 00:00:02] after two"}));
    EXPECT_EQ(logLinesSince(log, 0).size(), 3);
    // An offset of 1048576 lies far past the end of this short log and yields an empty list, as
    // does a missing file below.
    EXPECT_TRUE(logLinesSince(log, 1 << 20).isEmpty());
    EXPECT_TRUE(logLinesSince(QDir(folder.path()).filePath("none.log"), 0).isEmpty());
}

TEST_F(RecordFile, ALogMessageOfSeveralLinesStaysWhole) {
    const QString log = write("vlQuorvane.log",
                              "[APP] [2026-01-01 00:00:01] a reply:\nline two\n\n[not a stamp] line four\n"
                              "[APP] [2026-01-01 00:00:02] next\r\n",
                              ownerOnly);
    // A new entry begins at a category followed by a time stamp; a bracket alone, as in "[not a
    // stamp]", continues the message, and so does an empty line. The carriage return before the
    // final line end is dropped.
    EXPECT_EQ(logLinesSince(log, 0),
              (QStringList{"[2026-01-01 00:00:01] a reply:\nline two\n\n[not a stamp] line four",
                           "[2026-01-01 00:00:02] next"}));
    // Starting inside a message leaves that message out.
    EXPECT_EQ(logLinesSince(log, 40), QStringList{"[2026-01-01 00:00:02] next"});
}

// The log is read only as a regular file of its own: a link to a file
// elsewhere is not followed and a FIFO never blocks.
TEST_F(RecordFile, TheLogIsReadOnlyWhenItIsARegularFile) {
    const QString target = QDir(elsewhere.path()).filePath("secret.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A well-formed log line, which would come back as one entry if the link were followed; an
    // empty result therefore means something.
    file.write("[APP] [2026-01-01 00:00:01] not ours\n");
    file.close();
    const QString link = QDir(folder.path()).filePath("linked.log");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_TRUE(logLinesSince(link, 0).isEmpty());

    const QString fifo = QDir(folder.path()).filePath("fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Atomic because the reader thread sets it while this thread polls it.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        EXPECT_TRUE(logLinesSince(fifo, 0).isEmpty());
        done = true;
    });
    const bool finishedInTime =
        static_cast<bool>(testing_support::waitUntilWithoutEvents([&] { return done.load(); }));
    if (!finishedInTime) {
        // Unblocks a reader stuck in open so the test can end.
        QFile writer(fifo);
        // Opening the write end lets the reader's open complete, and closing it at the end of this
        // block gives the reader an end of file.
        writer.open(QIODevice::WriteOnly);
    }
    // Joined before the verdict: the thread uses locals by reference, and destroying a joinable
    // std::thread terminates the program.
    reader.join();
    EXPECT_TRUE(finishedInTime);
}

TEST(CrashHooks, SignalReasonIsTheNameAndTheAddressInUpperCaseHex) {
    EXPECT_EQ(CrashHooks::signalReason(SIGSEGV, 255), QStringLiteral("SIGSEGV at FF"));
    EXPECT_EQ(CrashHooks::signalReason(SIGBUS, 0), QStringLiteral("SIGBUS at 0"));
    // This address needs 36 bits, so it would lose its leading digit if it were cut to 32.
    // Addresses carry no 0x prefix and no padding.
    EXPECT_EQ(CrashHooks::signalReason(SIGFPE, 0xDEADBEEF0ULL), QStringLiteral("SIGFPE at DEADBEEF0"));
    EXPECT_EQ(CrashHooks::signalReason(SIGILL, 16), QStringLiteral("SIGILL at 10"));
    EXPECT_EQ(CrashHooks::signalReason(SIGABRT, 0), QStringLiteral("SIGABRT at 0"));
}

}  // namespace
}  // namespace BugReporter
