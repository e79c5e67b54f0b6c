/*
 * Collects figures about the machine and one process and formats them as the lines of a
 * diagnostics block. gatherDetails asks a SystemProbe for each group of figures and fills a
 * DetailsInput; detailsLines then formats that input without querying the system again. A probe
 * made without a pid takes the process set by setDescribedProcess at that moment, so a later
 * change does not reach it. DetailsInput carries the exception as a plain pointer, so the
 * exception must live until detailsLines has returned.
 */
#include "bugreport/ReportDetails.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "bugreport/ReportText.h"
#include "bugreport/RuntimeException.h"
#include "bugreport/SharedSettings.h"
#include "core/AppSettings.h"

namespace BugReporter {
namespace {

// One GiB. The comparison is strict, so a working set of exactly 1073741824 bytes gives no
// warning.
constexpr double kHeavyMemoryBytes = 1073741824.0;

// Gathers the block's lines in order and passes them to the echo on the way. It holds only a
// reference to the echo function, so that function must outlive it; in detailsLines it is the
// caller's argument, which does.
class Lines {
public:
    explicit Lines(const std::function<void(const QString&)>& echo) : echo_(echo) {}
    void add(const QString& line) {
        if (echo_) echo_(line);
        lines_ << line;
    }
    // Stores a line without echoing it, which is how the system backtrace stays out of the log.
    void quiet(const QString& line) { lines_ << line; }
    // Moves the list out, so it has to be the last call on the object.
    QStringList take() { return std::move(lines_); }

private:
    const std::function<void(const QString&)>& echo_;
    QStringList lines_;
};

QString memory(double bytes) { return FormatMemory(bytes); }

// An address of an interface entry as text; empty for none.
QString addressText(const sockaddr* address) {
    if (address == nullptr) return {};
    // INET6_ADDRSTRLEN is large enough for the text of either family, including the closing NUL.
    char text[INET6_ADDRSTRLEN] = {};
    // Everything that is not AF_INET is read as an IPv6 address here. interfaces() therefore
    // checks an entry's family before it asks for the text.
    const void* bytes =
        address->sa_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return inet_ntop(address->sa_family, bytes, text, sizeof text) ? QString::fromLatin1(text) : QString();
}

// "AA:BB:CC:DD:EE:FF"; empty for an interface without a hardware address.
QString macText(const sockaddr_ll& link) {
    QStringList parts;
    // sll_addr has room for eight bytes while sll_halen may state a longer hardware address, so
    // the second bound keeps the loop inside the array.
    for (int i = 0; i < link.sll_halen && i < 8; ++i)
        parts << QStringLiteral("%1").arg(link.sll_addr[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

// The device of an entry: an address label such as "eth0:1" belongs to "eth0".
QByteArray deviceName(const char* entryName) {
    const QByteArray name(entryName);
    const qsizetype colon = name.indexOf(':');
    return colon < 0 ? name : name.left(colon);
}

// "Key:   1234 kB" lines of a /proc file, in bytes.
double procKilobytes(const QByteArray& text, const char* key) {
    // The colon is part of the prefix, so a key cannot match a longer key that merely begins with
    // it.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(prefix)) continue;
        // simplified() collapses the padding, so "VmRSS:    1234 kB" leaves "1234" and "kB", and
        // the result is 1234 * 1024 = 1263616 bytes.
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        return parts.isEmpty() ? 0 : parts.first().toDouble() * 1024;
    }
    // A missing key and an empty text both end here, so a file that could not be read shows up as
    // zero figures, not as an error.
    return 0;
}

// Files in /proc generally report a size of 0, so the content is read until the end instead of by
// size. A file that cannot be opened gives an empty array.
QByteArray readProcFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Minor plus major page faults (fields 10 and 12 of a process's stat).
qint64 pageFaults(const QByteArray& stat) {
    // The process name stands in parentheses and may itself hold spaces or a ')', as in "42 (a) b)
    // S 1". Only the last ')' reliably ends it, so splitting the whole line at spaces would shift
    // the fields.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state is field 3, so field N sits at N - 3.
    if (fields.size() < 10) return 0;
    // Field 10 is at 10 - 3 = 7 and field 12 at 12 - 3 = 9, which is why at least ten fields are
    // required above.
    return fields[7].toLongLong() + fields[9].toLongLong();
}

// Arguments in /proc cmdline each end with a NUL. The last one is dropped before the others become
// spaces, so "a", NUL, "b", NUL turns into "a b" without a trailing space.
QString commandLine(QByteArray raw) {
    if (raw.endsWith('\0')) raw.chop(1);
    raw.replace('\0', ' ');
    return QString::fromLocal8Bit(raw);
}

// Turns an invalid date, such as the birth time on a file system that records none, into nullopt,
// which DateString prints as "n/a".
std::optional<QDateTime> dateOrNone(const QDateTime& date) {
    if (!date.isValid()) return std::nullopt;
    return date;
}

// Atomic, so one thread may set the pid while another creates a probe. The function-local static
// is initialised on first use, whatever the order of start-up.
std::atomic<qint64>& describedPid() {
    static std::atomic<qint64> pid{kThisProcess};
    return pid;
}

}  // namespace

void setDescribedProcess(qint64 pid) { describedPid().store(pid); }
qint64 describedProcess() { return describedPid().load(); }

// With kNoProcess nothing is opened, and the parsers turn the empty result into zeros. Otherwise
// pid 4242 and "stat" give /proc/4242/stat, and kThisProcess goes through /proc/self.
QByteArray SystemProbe::readProcessFile(const char* name) const {
    if (pid_ == kNoProcess) return {};
    const QByteArray process = pid_ == kThisProcess ? QByteArray("self") : QByteArray::number(pid_);
    return readProcFile(("/proc/" + process + '/' + name).constData());
}

// Looks up the effective user. getpwuid_r can return 0 and still find no entry, so both the result
// and the pointer are tested before USER is used instead. The name points into the local buffer
// and must be converted before the function returns.
QString systemUserName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

// Builds the block section by section, each closed by an empty line. An absent optional part
// leaves out its heading and its closing line too, so no double gaps appear.
QStringList detailsLines(const DetailsInput& in, const std::function<void(const QString&)>& echo) {
    Lines out(echo);
    out.add(in.reasonText);
    out.add({});
    out.add(QStringLiteral("Current date: ") + DateString(in.now));
    out.add({});
    if (in.executable) {
        const ExecutableFigures& exe = *in.executable;
        out.add(QStringLiteral("Executable Name: ") + exe.name);
        out.add(QStringLiteral("Executable Path: ") + exe.path);
        out.add(QStringLiteral("Executable Size: ") + QString::number(exe.size));
        out.add(QStringLiteral("Executable Modification Date: ") + DateString(exe.modified));
        out.add(QStringLiteral("Executable Creation Date: ") + DateString(exe.created));
        out.add({});
    }
    if (in.version) {
        const VersionFigures& v = *in.version;
        out.add(
            QStringLiteral("Version: %1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.bug).arg(v.nonRelease));
        out.add(QStringLiteral("Long Version: ") + v.longVersion);
        out.add(QStringLiteral("Short Version: ") + v.shortVersion);
        out.add(QStringLiteral("Package Info: ") + v.packageInfo);
        out.add({});
    }
    const SystemFigures& s = in.system;
    out.add(QStringLiteral("User name: ") + s.userName);
    out.add(QStringLiteral("Computer name: ") + s.computerName);
    out.add(QStringLiteral("OS Name: ") + s.osName);
    out.add(QStringLiteral("OS Version: ") + s.osVersion);
    out.add(QStringLiteral("ProcessorCount: ") + QString::number(s.processorCount));
    out.add(QStringLiteral("CommandLine: ") + s.commandLine);
    out.add(QStringLiteral("PhysicalRAM: ") + memory(s.physicalRam));
    out.add(QStringLiteral("Runtime.MemoryUsed: ") + memory(s.runtimeMemoryUsed));
    out.add(QStringLiteral("Runtime.ObjectCount: ") + QString::number(s.runtimeObjectCount));
    out.add({});
    const MemoryFigures& m = in.memory;
    out.add(QStringLiteral("Available Page File Memory: ") + memory(m.availablePageFile));
    out.add(QStringLiteral("Available Physical Memory: ") + memory(m.availablePhysical));
    out.add(QStringLiteral("Available Virtual Memory: ") + memory(m.availableVirtual));
    out.add(QStringLiteral("Memoryload: ") + QString::number(m.memoryLoad) + QLatin1Char('%'));
    out.add(QStringLiteral("Total Page File Memory: ") + memory(m.totalPageFile));
    out.add(QStringLiteral("Total Physical Memory: ") + memory(m.totalPhysical));
    out.add(QStringLiteral("Total Virtual Memory: ") + memory(m.totalVirtual));
    out.add(QStringLiteral("Page Fault Count: ") + QString::number(m.pageFaultCount));
    out.add(QStringLiteral("Peak Working Set Size: ") + memory(m.peakWorkingSet));
    out.add(QStringLiteral("Working Set Size: ") + memory(m.workingSet));
    // SystemProbe::memory() does not fill the four quota figures, so with that probe these lines
    // read "0 Bytes".
    out.add(QStringLiteral("Quota Peak Paged Pool Usage: ") + memory(m.quotaPeakPagedPool));
    out.add(QStringLiteral("Quota Paged Pool Usage: ") + memory(m.quotaPagedPool));
    out.add(QStringLiteral("Quota Peak Non Paged Pool Usage: ") + memory(m.quotaPeakNonPagedPool));
    out.add(QStringLiteral("Quota Non Paged Pool Usage: ") + memory(m.quotaNonPagedPool));
    out.add(QStringLiteral("Pagefile Usage: ") + memory(m.pagefileUsage));
    out.add(QStringLiteral("Peak Pagefile Usage: ") + memory(m.peakPagefileUsage));
    // The test uses the second reading, not the Working Set Size printed above. The warning can
    // therefore appear below a printed figure of less than 1 GiB if the process grew in between.
    if (m.workingSetNow > kHeavyMemoryBytes) {
        out.add({});
        out.add(QStringLiteral("This may be a crash due to heavy memory usage!"));
    }
    out.add({});
    out.add(QStringLiteral("Network Intefaces:"));
    for (const InterfaceFigures& i : in.interfaces)
        out.add(i.address + QLatin1Char('/') + i.mask + QStringLiteral(", ") + i.mac);
    out.add({});
    if (in.exception != nullptr) {
        out.add(QStringLiteral("Exception Type: ") + GetObjectClassName(in.exception));
        out.add(QStringLiteral("Message: ") + in.exception->Message);
        out.add(QStringLiteral("Error Number: ") + QString::number(in.exception->ErrorNumber));
        out.add({});
        out.add(QStringLiteral("Lintor Studio Backtrace:"));
        for (const QString& frame : in.exception->Stack) out.add(frame);
        out.add({});
    }
    if (!in.applicationState.isEmpty()) {
        out.add(in.applicationState);
        out.add({});
    }
    if (!in.customData.isEmpty()) {
        out.add(in.customData);
        out.add({});
    }
    // These lines are kept in the result but not echoed, heading and closing line included.
    if (!in.backTraceLines.isEmpty()) {
        out.quiet(QStringLiteral("System Backtrace:"));
        for (const QString& line : in.backTraceLines) out.quiet(line);
        out.quiet({});
    }
    return out.take();
}

// The separator goes between lines only, so the text does not end with CR LF unless the last line
// is empty.
QString joinDetails(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

std::optional<ExecutableFigures> SystemProbe::executable() {
    const QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    ExecutableFigures exe;
    exe.name = info.fileName();
    exe.path = info.absoluteFilePath();
    exe.size = info.size();
    exe.modified = dateOrNone(info.lastModified());
    exe.created = dateOrNone(info.birthTime());
    return exe;
}

std::optional<VersionFigures> SystemProbe::version() {
    const core::AppVersion& app = core::appVersion();
    return VersionFigures{app.MajorVersion, app.MinorVersion, app.BugVersion, app.NonReleaseVersion,
                          app.LongVersion,  app.ShortVersion, app.PackageInfo};
}

// Only the command line and the runtime memory follow the described process. The user, computer,
// system and RAM figures are those of the reporter's own environment.
SystemFigures SystemProbe::system() {
    SystemFigures s;
    s.userName = systemUserName();
    s.computerName = QSysInfo::machineHostName();
    s.osName = QSysInfo::prettyProductName();
    s.osVersion = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    // hardware_concurrency() may return 0 when the number is not known, so a count of 0 is
    // possible in the report.
    s.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    s.commandLine = commandLine(readProcessFile("cmdline"));
    s.physicalRam = procKilobytes(readProcFile("/proc/meminfo"), "MemTotal");
    // Another process's allocator cannot be asked; its anonymous resident
    // memory (its heap, mostly) is the nearest figure.
    s.runtimeMemoryUsed = pid_ == kThisProcess ? static_cast<double>(mallinfo2().uordblks)
                                               : procKilobytes(readProcessFile("status"), "RssAnon");
    return s;
}

MemoryFigures SystemProbe::memory() {
    // One reading of status serves the peak, resident and swap figures below, so they come from
    // the same snapshot.
    const QByteArray status = readProcessFile("status");
    const QByteArray meminfo = readProcFile("/proc/meminfo");
    MemoryFigures m;
    m.totalPhysical = procKilobytes(meminfo, "MemTotal");
    m.availablePhysical = procKilobytes(meminfo, "MemAvailable");
    m.totalPageFile = procKilobytes(meminfo, "SwapTotal");
    m.availablePageFile = procKilobytes(meminfo, "SwapFree");
    m.totalVirtual = procKilobytes(meminfo, "CommitLimit");
    // With overcommit the kernel can promise more memory than CommitLimit, which would make the
    // difference negative; it is held at 0.
    m.availableVirtual = std::max(0.0, m.totalVirtual - procKilobytes(meminfo, "Committed_AS"));
    // Guards the division when meminfo could not be read. Adding 0.5 before the cast rounds to the
    // nearest percent: with 16 GB in total and 5 GB available, 68.75 + 0.5 is cut to 69.
    if (m.totalPhysical > 0)
        m.memoryLoad =
            static_cast<int>(100 * (m.totalPhysical - m.availablePhysical) / m.totalPhysical + 0.5);
    m.pageFaultCount = pageFaults(readProcessFile("stat"));
    m.peakWorkingSet = procKilobytes(status, "VmHWM");
    m.workingSet = procKilobytes(status, "VmRSS");
    m.pagefileUsage = procKilobytes(status, "VmSwap");
    m.workingSetNow = procKilobytes(readProcessFile("status"), "VmRSS");
    return m;
}

// The system lists an interface's hardware address and its IP addresses as separate entries. The
// loop collects both kinds, and they are joined by device name afterwards, so it does not matter
// which comes first.
std::vector<InterfaceFigures> SystemProbe::interfaces() {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) return {};
    struct Entry {
        unsigned index;
        QByteArray device;
        InterfaceFigures figures;
    };
    std::vector<Entry> entries;
    std::map<QByteArray, QString> macs;
    for (const ifaddrs* item = first; item != nullptr; item = item->ifa_next) {
        // getifaddrs leaves ifa_addr null for an interface without an address, and the family
        // could not be read through it.
        if (item->ifa_addr == nullptr) continue;
        const QByteArray device = deviceName(item->ifa_name);
        const int family = item->ifa_addr->sa_family;
        if (family == AF_PACKET) {
            macs[device] = macText(*reinterpret_cast<const sockaddr_ll*>(item->ifa_addr));
        } else if (family == AF_INET || family == AF_INET6) {
            // An IPv6 address with a scope, typically a link-local one, is only meaningful
            // together with its interface, so fe80::1 on eth0 becomes "fe80::1%eth0".
            QString address = addressText(item->ifa_addr);
            if (family == AF_INET6 &&
                reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_scope_id != 0)
                address += QLatin1Char('%') + QString::fromLocal8Bit(device);
            entries.push_back(
                {if_nametoindex(device.constData()), device, {address, addressText(item->ifa_netmask), {}}});
        }
    }
    // The entries own copies of all they need by now; no pointer into the system's list may be
    // used after this call.
    freeifaddrs(first);
    // One interface after the other in the system's index order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index < b.index; });
    std::vector<InterfaceFigures> list;
    for (Entry& entry : entries) {
        // Several addresses of one device share its hardware address. For a device without a
        // packet entry the map creates an empty string, so the line just ends after the comma and
        // space.
        entry.figures.mac = macs[entry.device];
        list.push_back(std::move(entry.figures));
    }
    return list;
}

// Takes the time first, then queries the probe, so the date is not delayed by slow figures. The
// exception is stored, not copied, and may be null, in which case its section is left out.
DetailsInput gatherDetails(SystemProbe& probe, const QString& reasonText, const RuntimeException* exception,
                           const QStringList& backTraceLines) {
    DetailsInput in;
    in.reasonText = reasonText;
    in.now = QDateTime::currentDateTime();
    in.executable = probe.executable();
    in.version = probe.version();
    in.system = probe.system();
    in.memory = probe.memory();
    in.interfaces = probe.interfaces();
    in.exception = exception;
    in.applicationState = BugReporterConfiguration::QueryApplicationState();
    in.customData = sharedSettings().CustomData;
    in.backTraceLines = backTraceLines;
    return in;
}

}  // namespace BugReporter

namespace BugReporterConfiguration {
// The text is not empty, so detailsLines prints it as a section of its own.
QString QueryApplicationState() { return QStringLiteral("-not used-"); }
}  // namespace BugReporterConfiguration
