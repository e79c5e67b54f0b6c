#include "bugreport/CrashRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace BugReporter {
namespace {

// Most of the log a report carries; older lines are left out.
constexpr qint64 kLargestLogBytes = 8 * 1024 * 1024;

std::optional<CrashRecord> refuse(QString* whyNot, const QString& why) {
    if (whyNot != nullptr) *whyNot = why;
    return std::nullopt;
}

// Strict UTF-8 without control characters (a tab aside).
std::optional<QString> cleanText(const QByteArray& bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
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
    for (const QByteArray& line : lines) {
        if (line.size() > kLongestRecordLine) return refuse(whyNot, QStringLiteral("a line is too long"));
    }
    if (lines[0] != kCrashRecordHeader) return refuse(whyNot, QStringLiteral("this is not a crash record"));

    CrashRecord record;
    const auto reason = valueOf(lines[1], "reason");
    const auto reasonText = reason ? cleanText(*reason) : std::nullopt;
    if (!reasonText || reasonText->isEmpty()) return refuse(whyNot, QStringLiteral("the reason is missing"));
    record.reason = *reasonText;

    const auto pid = valueOf(lines[2], "pid");
    const auto pidValue = pid ? decimal(*pid, 10) : std::nullopt;
    if (!pidValue || *pidValue <= 0) return refuse(whyNot, QStringLiteral("the process id is missing"));
    record.pid = *pidValue;

    const auto offset = valueOf(lines[3], "log-offset");
    const auto offsetValue = offset ? decimal(*offset, 18) : std::nullopt;
    if (!offsetValue) return refuse(whyNot, QStringLiteral("the log offset is missing"));
    record.logOffset = *offsetValue;

    const auto message = valueOf(lines[4], "message");
    const auto messageText = message ? cleanText(*message) : std::nullopt;
    if (!messageText) return refuse(whyNot, QStringLiteral("the message is missing"));
    record.fatalMessage = *messageText;

    if (lines[5] != "backtrace:") return refuse(whyNot, QStringLiteral("the backtrace is missing"));
    if (lines.size() - 6 > kMostBacktraceLines)
        return refuse(whyNot, QStringLiteral("the backtrace is too long"));
    for (qsizetype i = 6; i < lines.size(); ++i) {
        const auto frame = cleanText(lines[i]);
        if (!frame) return refuse(whyNot, QStringLiteral("a backtrace line is malformed"));
        record.backtrace << *frame;
    }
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
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 size = file.size();
    if (offset < 0 || offset > size) return {};
    qint64 start = std::max(offset, size - kLargestLogBytes);
    if (!file.seek(start)) return {};
    QByteArray bytes = file.readAll();
    // A start moved forward lands inside a line; that line is left out.
    if (start > offset) {
        const qsizetype newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    QStringList lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // "[APP] [stamp] message": the in-memory log keeps "[stamp] message".
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf("] ");
            if (close > 0) line = line.mid(close + 2);
        }
        lines << QString::fromUtf8(line);
    }
    return lines;
}

}  // namespace BugReporter
