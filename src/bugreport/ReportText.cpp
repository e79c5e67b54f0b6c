/*
 * Turns the form's fields and the log into report lines, and provides the text formats the details
 * use. MakeReport writes the one-line fields first, then the sections split by textLines, then the
 * log; joinedReport makes one UTF-8 block of such lines.
 */
#include "bugreport/ReportText.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace BugReporter {
namespace {

void appendSection(QStringList& report, const char* heading, const QString& text) {
    report << QString() << QLatin1String(heading);
    report << textLines(text);
}

// The number pattern "-0": the nearest whole number, a minus sign only when
// that number is below zero.
QString wholeNumber(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    double rounded = std::round(value);
    // Rounding -0.4 gives a negative zero, which compares equal to 0 and is replaced by the
    // positive one.
    if (rounded == 0) rounded = 0;  // no "-0"
    return QString::number(rounded, 'f', 0);
}

}  // namespace

// CR LF must be replaced before single CRs, or it would count as two line ends. "a\r\nb\rc" gives
// three lines, and a final line end gives an empty last one.
QStringList textLines(const QString& text) {
    if (text.isEmpty()) return {};
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalised.split(QLatin1Char('\n'));
}

QStringList MakeReport(const ReportFields& fields, const QStringList& appLog) {
    QStringList report;
    report.reserve(appLog.size() + 64);
    report << QStringLiteral("Reason: ") + fields.reason;
    report << QStringLiteral("Name: ") + fields.name;
    report << QStringLiteral("Company: ") + fields.company;
    report << QStringLiteral("Email: ") + fields.email;
    report << QStringLiteral("Computer: ") + fields.computer;
    report << QStringLiteral("Product: ") + fields.product;
    report << QStringLiteral("Classification: ") + fields.classification;
    appendSection(report, "Description:", fields.description);
    appendSection(report, "Steps:", fields.steps);
    appendSection(report, "Comment:", fields.comment);
    appendSection(report, "Details:", fields.details);
    report << QString() << QStringLiteral("Log: ");
    report << appLog;
    report << QString();
    return report;
}

QByteArray joinedReport(const QStringList& lines) {
    QByteArray joined;
    qsizetype size = 0;
    // Counts UTF-16 units plus two for each line end. This is only a reservation; non-ASCII text
    // may need more, and the array then grows.
    for (const QString& line : lines) size += line.size() + 2;
    joined.reserve(size);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += lines[i].toUtf8();
    }
    return joined;
}

// A unit is kept up to 1500, so 1499 gives "1499 Bytes", 1500 gives "1 KB" (1.46 rounded) and
// 2000000 gives "2 MB" (1953 KB, then 1.9).
QString FormatMemory(double bytes) {
    if (bytes < 1500) return wholeNumber(bytes) + QStringLiteral(" Bytes");
    const double kib = bytes / 1024;
    if (kib < 1500) return wholeNumber(kib) + QStringLiteral(" KB");
    return wholeNumber(kib / 1024) + QStringLiteral(" MB");
}

QString DateString(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) return QStringLiteral("n/a");
    return date->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString classNameOfType(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free, not
    // delete. If it fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : type.name());
    return name.replace(QLatin1String("::"), QLatin1String("."));
}

}  // namespace BugReporter
