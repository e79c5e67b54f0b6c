#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace BugReporter {

class RuntimeException;

// The figures the diagnostics block prints, gathered once before the form
// is shown. Figures Linux keeps no counter for stay 0.
struct ExecutableFigures {
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    std::optional<QDateTime> created;
};

struct VersionFigures {
    qint64 major = 0, minor = 0, bug = 0, nonRelease = 0;
    QString longVersion, shortVersion, packageInfo;
};

struct SystemFigures {
    QString userName;
    QString computerName;
    QString osName;
    QString osVersion;
    int processorCount = 0;
    QString commandLine;
    double physicalRam = 0;
    double runtimeMemoryUsed = 0;
    qint64 runtimeObjectCount = 0;
};

struct MemoryFigures {
    double availablePageFile = 0, availablePhysical = 0, availableVirtual = 0;
    int memoryLoad = 0;  // percent
    double totalPageFile = 0, totalPhysical = 0, totalVirtual = 0;
    qint64 pageFaultCount = 0;
    double peakWorkingSet = 0, workingSet = 0;
    double quotaPeakPagedPool = 0, quotaPagedPool = 0, quotaPeakNonPagedPool = 0, quotaNonPagedPool = 0;
    double pagefileUsage = 0, peakPagefileUsage = 0;
    // Read again after the memory lines for the heavy-memory warning.
    double workingSetNow = 0;
};

struct InterfaceFigures {
    QString address, mask, mac;
};

struct DetailsInput {
    QString reasonText;
    QDateTime now;
    std::optional<ExecutableFigures> executable;
    std::optional<VersionFigures> version;
    SystemFigures system;
    MemoryFigures memory;
    std::vector<InterfaceFigures> interfaces;
    const RuntimeException* exception = nullptr;
    QString applicationState;
    QString customData;
    QStringList backTraceLines;
};

// The diagnostics block's lines. Every line but the system backtrace's is
// passed through echo (the debug log) as it is added.
QStringList detailsLines(const DetailsInput& input, const std::function<void(const QString&)>& echo);

// The lines joined by CR LF, as the form keeps them.
QString joinDetails(const QStringList& lines);

// The operating system's name of the user running the program.
QString systemUserName();

// The process whose figures (command line, memory, page faults) the
// details describe: this one (kThisProcess, the default), another of this
// user's (a crashed program waiting for its reporter), or none
// (kNoProcess: the crashed one is gone, and a process that took over its id
// must not be described).
inline constexpr qint64 kThisProcess = 0;
inline constexpr qint64 kNoProcess = -1;
void setDescribedProcess(qint64 pid);
qint64 describedProcess();

// Where the running system's figures come from; tests replace it.
class SystemProbe {
public:
    explicit SystemProbe(qint64 pid = describedProcess()) : pid_(pid) {}
    virtual ~SystemProbe() = default;
    virtual std::optional<ExecutableFigures> executable();
    virtual std::optional<VersionFigures> version();
    virtual SystemFigures system();
    virtual MemoryFigures memory();
    virtual std::vector<InterfaceFigures> interfaces();

private:
    // A /proc file of the described process; empty for none.
    QByteArray readProcessFile(const char* name) const;

    qint64 pid_;
};

// The figures of this machine and process, read from /proc, QSysInfo and
// the system's interface list, with the given reason, exception and backtrace.
DetailsInput gatherDetails(SystemProbe& probe, const QString& reasonText, const RuntimeException* exception,
                           const QStringList& backTraceLines);

}  // namespace BugReporter

namespace BugReporterConfiguration {
// The application's own state for the report; "-not used-" in this program.
QString QueryApplicationState();
}  // namespace BugReporterConfiguration
