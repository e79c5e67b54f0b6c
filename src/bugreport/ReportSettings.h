#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace BugReporter {

// Where reports go and how the form decides it can reach the maker:
//   QUORVANE_REPORT_URL          "scheme://host[:port]" of the report
//                                service; https, or http to this computer
//   QUORVANE_REPORT_PROBE_HOSTS  the five host names of the connectivity
//                                vote, comma-separated
//   QUORVANE_REPORT_AUTOSEND_MS  the automatic send's delay (tests shorten it)
// A bad value keeps the default, and the reason goes to the debug log.
namespace ReportSettings {

inline constexpr int kAutoSendMs = 60000;

// The upload address: the report service with the path "/bugreporter.php".
QUrl uploadUrl();
QStringList probeHosts();
int autoSendMs();

}  // namespace ReportSettings
}  // namespace BugReporter
