#include "bugreport/CrashRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/Files.h"

namespace BugReporter {
namespace {

// Most of the log a report carries; older lines are left out.
constexpr qint64 kLargestLogBytes = 8 * 1024 * 1024;

std::optional<CrashRecord> refuse(QString* whyNot, const QString& why) {
    if (whyNot != nullptr) *whyNot = why;
    return std::nullopt;
}

// Characters that would steer how the report reads rather than be read:
// C0 and C1 controls (a tab aside), DEL, and the bidi embeddings, overrides
// and isolates, which can make a line show in a different order.
bool isControlCharacter(char16_t c) {
    if (c == u'\t') return false;
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// A line's text as far as it can be read: cut to kLongestRecordLine bytes,
// with bytes that are not UTF-8 and control characters replaced. A long
// template symbol or a folder name in another encoding must not cost the
// report.
QString readableText(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes.left(kLongestRecordLine));
    for (QChar& c : text) {
        if (isControlCharacter(c.unicode())) c = QChar::ReplacementCharacter;
    }
    return text;
}

// The start of a message in the log file: "[CATEGORY] [YYYY-MM-DD HH:MM:SS] ";
// any other line goes on the message before it.
const QRegularExpression& logEntryStart() {
    static const QRegularExpression start(
        QStringLiteral("^(\\[[^\\]\\s]+\\] )\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "));
    return start;
}

std::optional<qint64> decimal(const QByteArray& bytes, int maxDigits) {
    if (bytes.isEmpty() || bytes.size() > maxDigits) return std::nullopt;
    qint64 value = 0;
    for (char c : bytes) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The value of "key: value"; nullopt when the line is not that key's.
std::optional<QByteArray> valueOf(const QByteArray& line, const char* key) {
    const QByteArray prefix = QByteArray(key) + ": ";
    if (line == QByteArray(key) + ":") return QByteArray();
    if (!line.startsWith(prefix)) return std::nullopt;
    return line.mid(prefix.size());
}

}  // namespace

std::optional<CrashRecord> parseCrashRecord(const QByteArray& bytes, QString* whyNot) {
    if (bytes.size() > kLargestCrashRecordBytes)
        return refuse(whyNot, QStringLiteral("the record is too large"));
    if (!bytes.endsWith('\n')) return refuse(whyNot, QStringLiteral("the record is cut off"));
    QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.size() < 6) return refuse(whyNot, QStringLiteral("the record is incomplete"));
    if (lines[0] != kCrashRecordHeader) return refuse(whyNot, QStringLiteral("this is not a crash record"));

    CrashRecord record;
    const auto reason = valueOf(lines[1], "reason");
    if (!reason || reason->isEmpty()) return refuse(whyNot, QStringLiteral("the reason is missing"));
    record.reason = readableText(*reason);

    const auto pid = valueOf(lines[2], "pid");
    const auto pidValue = pid ? decimal(*pid, 10) : std::nullopt;
    if (!pidValue || *pidValue <= 0) return refuse(whyNot, QStringLiteral("the process id is missing"));
    record.pid = *pidValue;

    const auto offset = valueOf(lines[3], "log-offset");
    const auto offsetValue = offset ? decimal(*offset, 18) : std::nullopt;
    if (!offsetValue) return refuse(whyNot, QStringLiteral("the log offset is missing"));
    record.logOffset = *offsetValue;

    const auto message = valueOf(lines[4], "message");
    if (!message) return refuse(whyNot, QStringLiteral("the message is missing"));
    record.fatalMessage = readableText(*message);

    if (lines[5] != "backtrace:") return refuse(whyNot, QStringLiteral("the backtrace is missing"));
    if (lines.size() - 6 > kMostBacktraceLines)
        return refuse(whyNot, QStringLiteral("the backtrace is too long"));
    for (qsizetype i = 6; i < lines.size(); ++i) record.backtrace << readableText(lines[i]);
    return record;
}

std::optional<CrashRecord> readCrashRecordFile(const QString& path, const QString& folder, QString* whyNot) {
    const QFileInfo info(path);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString expected = QFileInfo(folder).canonicalFilePath();
    if (parent.isEmpty() || expected.isEmpty() || parent != expected)
        return refuse(whyNot, QStringLiteral("the record is not in the program's data folder"));

    const QByteArray nativePath = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(whyNot, QStringLiteral("the record cannot be opened"));
    struct stat status {};
    std::optional<CrashRecord> record;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        record = refuse(whyNot, QStringLiteral("the record is not a regular file"));
    } else if (status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        record = refuse(whyNot, QStringLiteral("the record is not the owner's alone"));
    } else if (status.st_size > kLargestCrashRecordBytes) {
        record = refuse(whyNot, QStringLiteral("the record is too large"));
    } else {
        QByteArray bytes(static_cast<qsizetype>(status.st_size) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        while (filled < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
            if (got <= 0) break;
            filled += got;
        }
        bytes.truncate(filled);
        record = parseCrashRecord(bytes, whyNot);
    }
    ::close(fd);
    return record;
}

QStringList logLinesSince(const QString& logPath, qint64 offset) {
    const int fd = platform::openRegularFile(logPath, O_RDONLY);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    const qint64 size = file.size();
    if (offset < 0 || offset > size) return {};
    qint64 start = std::max(offset, size - kLargestLogBytes);
    if (!file.seek(start)) return {};
    const QByteArray bytes = file.read(size - start);
    QStringList messages;
    bool inMessage = false;  // a start moved forward lands inside one: it is left out
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch entry = logEntryStart().match(text);
        if (entry.hasMatch()) {
            // "[APP] [stamp] message": the in-memory log keeps "[stamp] message".
            messages << text.mid(entry.capturedLength(1));
            inMessage = true;
        } else if (inMessage) {
            messages.last() += QLatin1Char('\n') + text;
        }
    }
    return messages;
}

}  // namespace BugReporter
