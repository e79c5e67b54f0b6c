// The "--bug-report" mode's crash record reader on arbitrary bytes: it
// either refuses with a reason or gives a record whose every part keeps to
// the reader's own limits.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bugreport/CrashRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString why;
    const auto record = BugReporter::parseCrashRecord(bytes, &why);
    if (!record) {
        if (why.isEmpty()) std::abort();
        return 0;
    }
    if (record->reason.isEmpty() || record->pid <= 0 || record->logOffset < 0) std::abort();
    if (record->backtrace.size() > BugReporter::kMostBacktraceLines) std::abort();
    if (record->reason.size() > BugReporter::kLongestRecordLine ||
        record->fatalMessage.size() > BugReporter::kLongestRecordLine)
        std::abort();
    for (const QString& line : record->backtrace) {
        if (line.size() > BugReporter::kLongestRecordLine) std::abort();
        for (const QChar c : line) {
            if (c.unicode() < 0x20 && c != QLatin1Char('\t')) std::abort();
        }
    }
    return 0;
}
