#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "kits/ReplyText.h"
#include "platform/AppLog.h"
#include "platform/Files.h"
#include "updater/Json.h"
#include "updater/UpdateChecker.h"

namespace Tarn {
namespace {

// Lines quote versions from the update list: cut like any outside text.
void log(const QString& text) { platform::AppLog::app(kits::shownReplyText(text)); }

const char* const kIgnoreVersionsPref = "IgnoreVersionsPref";

QStringList JSONToStringArray(const JSONItem& array) {
    QStringList texts;
    for (const JSONItem& element : array)
        texts << (element.is_string() ? ToQString(element.get<std::string>()) : ToQString(element.dump()));
    return texts;
}

JSONItem StringArrayToJSON(const QStringList& texts) {
    JSONItem array = JSONItem::array();
    for (const QString& text : texts) array.push_back(ToStd(text));
    return array;
}

}  // namespace

void UpdateChecker::IgnoreVersion(const QString& version) {
    if (version.isEmpty() || mIgnoreVersionsPref.contains(version, Qt::CaseInsensitive)) return;
    log(QStringLiteral("UpdateChecker: IgnoreVersion ") + version);
    mIgnoreVersionsPref << version;
    // Saved now: a run that ends without tearing the checker down keeps it too.
    SavePrefs();
}

void UpdateChecker::ResetIgnored() {
    mIgnoreVersionsPref.clear();
    SavePrefs();
}

void UpdateChecker::LoadPrefs() {
    log(QStringLiteral("UpdateChecker: LoadPrefs"));
    // A pipe or device standing there could block every start: only a regular file is read.
    const int fd = platform::openRegularFile(PrefFile, O_RDONLY);
    if (fd < 0 && errno == ENOENT) {
        log(QStringLiteral("UpdateChecker: File not found"));
        return;
    }
    if (fd < 0) return setPrefsAside(QStringLiteral("it is no regular file or cannot be read"));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return setPrefsAside(QStringLiteral("it cannot be read"));
    }
    if (file.size() > kLargestPrefsBytes) return setPrefsAside(QStringLiteral("it is too large"));
    const QByteArray text = file.readAll();
    file.close();
    JSONItem prefs;
    try {
        prefs = ParseJSON(text);
    } catch (const std::exception&) {
        return setPrefsAside(QStringLiteral("it is not JSON"));
    }
    if (!prefs.is_object()) return setPrefsAside(QStringLiteral("it holds no JSON object"));
    const auto member = prefs.find(kIgnoreVersionsPref);
    if (member != prefs.end()) {
        if (!member->is_array()) return setPrefsAside(QStringLiteral("its list of versions is no array"));
        mIgnoreVersionsPref = JSONToStringArray(*member);
        log(QStringLiteral("UpdateChecker: Pref: IgnoreVersionsPref = ") + ToQString(member->dump()));
    }
    log(QStringLiteral("UpdateChecker: Prefs loaded"));
}

void UpdateChecker::setPrefsAside(const QString& why) {
    const QString aside = PrefFile + QStringLiteral(".damaged");
    QFile::remove(aside);
    QFile::rename(PrefFile, aside);
    log(QStringLiteral("UpdateChecker: the skipped-versions file was set aside as ") + aside +
        QStringLiteral(" because ") + why);
    mIgnoreVersionsPref.clear();
}

void UpdateChecker::SavePrefs() {
    log(QStringLiteral("SavePrefs"));
    JSONItem prefs = JSONItem::object();
    prefs[kIgnoreVersionsPref] = StringArrayToJSON(mIgnoreVersionsPref);
    log(QStringLiteral("SavePrefs: Pref: IgnoreVersionsPref = ") +
        ToQString(prefs[kIgnoreVersionsPref].dump()));
    if (!platform::replaceFile(PrefFile, QByteArray::fromStdString(prefs.dump(2))))
        log(QStringLiteral("SavePrefs: the file cannot be written: ") + PrefFile);
}

}  // namespace Tarn
