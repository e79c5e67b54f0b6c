// Reading and saving a store as a file of "key TAB value" lines.
#include <QFile>
#include <QFileInfo>

#include "helpers/StringHelpers.h"
#include "helpers/ZoHelper.h"
#include "platform/Files.h"
#include "prefs/NamedStrings.h"

namespace prefs {

namespace {

// A preferences file holds a dozen short lines; anything far larger is not
// one, and reading it whole could exhaust memory.
constexpr qint64 kLargestReadableFile = 16 * 1024 * 1024;

bool CanBeSaved(const QString& key, const QString& value) {
    const auto breaksLine = [](const QString& text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
    };
    return !key.isEmpty() && !key.contains(QLatin1Char('\t')) && !breaksLine(key) && !breaksLine(value);
}

}  // namespace

bool NamedStrings::Read(const QString& filePath, bool /*flag*/) {
    Clear();
    lastFileUsed_ = filePath;
    lastReadStatus_ = ReadStatus::NoFile;
    if (filePath.isEmpty()) return false;

    const QFileInfo info(filePath);
    if (!info.exists()) {
        lastReadStatus_ = ReadStatus::Missing;
        return false;
    }
    lastReadStatus_ = ReadStatus::Unreadable;
    // Folders, pipes and devices are no text files (a pipe could block forever).
    if (!info.isFile() || info.size() > kLargestReadableFile) return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.read(kLargestReadableFile + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kLargestReadableFile) return false;
    file.close();

    LoadLines(bytes);
    lastReadStatus_ = ReadStatus::Loaded;
    return true;
}

void NamedStrings::ReadContent(const QByteArray& content) {
    Clear();
    LoadLines(content);
}

void NamedStrings::LoadLines(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    const QString text = StringHelpers::ReplaceLineEndings(QString::fromUtf8(bytes), QStringLiteral("\n"));
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QStringView key = tab < 0 ? line : line.left(tab);
        if (key.isEmpty() || key == QLatin1String("#")) continue;
        const QString value = tab < 0 ? QString() : line.mid(tab + 1).toString();
        Set(key.toString(), value.split(Separator()));
    }
}

bool NamedStrings::Save(const QString& filePath, bool /*flag*/) {
    if (!filePath.isEmpty()) lastFileUsed_ = filePath;
    if (lastFileUsed_.isEmpty()) return false;

    QByteArray content;
    if (items_) {
        const QString lineEnd = StringHelpers::PlatformLineEnd();
        for (auto entry = items_->constBegin(); entry != items_->constEnd(); ++entry) {
            // An entry written straight into Items could break the line structure.
            if (!CanBeSaved(entry.key(), entry.value())) continue;
            content += (entry.key() + Separator() + entry.value() + lineEnd).toUtf8();
        }
    }

    const bool saved = platform::replaceFile(lastFileUsed_, content);
    if (!saved) {
        ZoHelper::AlertBeep();
        ZoHelper::DebugLog(QStringLiteral("Can't create the text file \"%1\"")
                               .arg(QFileInfo(lastFileUsed_).absoluteFilePath()),
                           true);
    }
    return saved;
}

}  // namespace prefs
