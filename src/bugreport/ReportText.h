#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <typeinfo>

namespace BugReporter {

// What the report is made of: the form's fields as they stand when it is
// sent or saved, and its diagnostics block.
struct ReportFields {
    QString reason;  // the caption of the reason line at the top of the form
    QString name;
    QString company;
    QString email;
    QString computer;
    QString product;
    QString classification;  // the selected row's text
    QString description;
    QString steps;
    QString comment;
    QString details;  // the diagnostics block, lines joined by CR LF
};

// The report as lines without line ends: the seven field lines, then the
// Description, Steps, Comment and Details sections (one line per line of
// their text, whatever its line ends), then "Log: " with one line per log
// line, then one empty line.
QStringList MakeReport(const ReportFields& fields, const QStringList& appLog);

// The lines of a multi-line text: CR LF, a lone CR and a lone LF each end a
// line; blank lines are kept. An empty text has no lines.
QStringList textLines(const QString& text);

// The report as uploaded: the lines as UTF-8, joined by CR LF.
QByteArray joinedReport(const QStringList& lines);

// A byte count as "N Bytes", "N KB" or "N MB": below 1500 in bytes, below
// 1500 KiB in KB, else in MB; the thresholds are tested before rounding.
QString FormatMemory(double bytes);

// "yyyy-MM-dd HH:mm:ss" in the date's own time; "n/a" without a date.
QString DateString(const std::optional<QDateTime>& date);

// The full name of a type as the report shows it: enclosing namespaces and
// the class joined by dots ("BugReporter.BugReporter").
QString classNameOfType(const std::type_info& type);

// The class name of an object's dynamic type; "" for no object.
template <typename T>
QString GetObjectClassName(const T* object) {
    return object == nullptr ? QString() : classNameOfType(typeid(*object));
}

}  // namespace BugReporter
