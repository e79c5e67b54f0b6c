#include "updater/InstallerScripts.h"

#include <QRegularExpression>
#include <algorithm>

#include "updater/WindowsScriptTemplate.h"

namespace Tarn {
namespace {

struct Placeholder {
    const char* name;
    QString value;
};

QString filled(QString text, const std::initializer_list<Placeholder>& placeholders) {
    for (const Placeholder& p : placeholders) text.replace(QLatin1String(p.name), p.value);
    return text;
}

// One copy of the per-item block for every manifest name, taken literally.
QString expandedItems(const QString& script, const QStringList& manifest) {
    static const QRegularExpression kBlock(
        QStringLiteral("REM BEGIN PSEUDO-ARRAY(.+)REM END PSEUDO-ARRAY"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::InvertedGreedinessOption);
    const QRegularExpressionMatch match = kBlock.match(script);
    if (!match.hasMatch()) return script;
    QString copies;
    for (const QString& name : manifest) {
        QString copy = match.captured(1);
        copy.replace(QLatin1String("@@OTHER_NAME@@"), name);
        copy.replace(QLatin1String("@@OTHER_NAME_WO_SPACES@@"), QString(name).replace(' ', '_'));
        copies += copy;
    }
    QString result = script;
    return result.replace(match.capturedStart(0), match.capturedLength(0), copies);
}

// Every placeholder replaced in one pass, so a value that happens to hold
// another placeholder's text stays as it is.
QString filledInOnePass(const QString& text, const std::initializer_list<Placeholder>& placeholders) {
    static const QRegularExpression kPlaceholder(QStringLiteral("@@[A-Z_]+@@"));
    QString result;
    qsizetype done = 0;
    for (auto it = kPlaceholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = std::find_if(placeholders.begin(), placeholders.end(), [&](const Placeholder& p) {
            return match.captured(0) == QLatin1String(p.name);
        });
        if (found == placeholders.end()) continue;
        result += text.mid(done, match.capturedStart(0) - done) + found->value;
        done = match.capturedEnd(0);
    }
    return result + text.mid(done);
}

QString withLineEnds(QString text, const QString& lineEnd) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    if (lineEnd != QLatin1String("\n")) text.replace('\n', lineEnd);
    return text;
}

}  // namespace

QString ShellPathQuote(const QString& path) {
    QString result = path;
    while (result.size() > 1 && (result.endsWith('\\') || result.endsWith('/'))) result.chop(1);
    if (result == QLatin1String("\\")) result.clear();
    return result;
}

QString ShellQuote(const QString& text) { return '"' + text + '"'; }

QString ShellWord(const QString& text) {
    return '\'' + QString(text).replace('\'', QLatin1String("'\\''")) + '\'';
}

QByteArray WindowsInstallerScript(const InstallerScriptValues& v) {
    const QString script = filled(QString::fromLatin1(kWindowsScriptTemplate),
                                  {{"@@APP_NAME@@", v.appName},
                                   {"@@APP_PARENT@@", ShellPathQuote(v.appParent)},
                                   {"@@APP_VERSION@@", v.appVersion},
                                   {"@@NEW_APP_NAME@@", v.newAppName},
                                   {"@@NEW_APP_PARENT@@", ShellPathQuote(v.newAppParent)},
                                   {"@@TEMP_FOLDER@@", ShellPathQuote(v.tempFolder)},
                                   {"@@DECOMPRESSED_FOLDER@@", ShellPathQuote(v.decompressedFolder)},
                                   {"@@PID_FILE_PATH@@", ShellPathQuote(v.pidFile)}});
    return withLineEnds(expandedItems(script, v.manifest), QStringLiteral("\r\n")).toUtf8();
}

QByteArray MacInstallerScript(const InstallerScriptValues& v) {
    const QString script = filled(QString::fromLatin1(kWindowsScriptTemplate),
                                  {{"@@APP_NAME@@", ShellQuote(v.appName)},
                                   {"@@APP_PARENT@@", ShellPathQuote(v.appParent)},
                                   {"@@APP_VERSION@@", ShellQuote(v.appVersion)},
                                   {"@@NEW_APP_NAME@@", ShellQuote(v.newAppName)},
                                   {"@@NEW_APP_PARENT@@", ShellPathQuote(v.newAppParent)},
                                   {"@@TEMP_FOLDER@@", ShellPathQuote(v.tempFolder)},
                                   {"@@PID_FILE_PATH@@", ShellPathQuote(v.pidFile)}});
    return withLineEnds(script, QStringLiteral("\n")).toUtf8();
}

QByteArray LinuxInstallerScript(const InstallerScriptValues& v) {
    QStringList items;
    for (const QString& name : v.manifest) items << ShellWord(name);
    QString script = QStringLiteral(R"SH(#!/bin/sh
# Replaces the program with the version unpacked beside it once the
# program has quit, restores the old one on any failure, and starts
# whichever is installed then.
APP_NAME=@@APP_NAME@@
APP_PARENT=@@APP_PARENT@@
APP_VERSION=@@APP_VERSION@@
NEW_APP_NAME=@@NEW_APP_NAME@@
NEW_APP_PARENT=@@NEW_APP_PARENT@@
TEMP_FOLDER_PATH=@@TEMP_FOLDER@@
DECOMPRESSED_FOLDER_PATH=@@DECOMPRESSED_FOLDER@@
PID_FILE=@@PID_FILE_PATH@@
OLD_PID=@@PROCESS_ID@@
set -- @@ITEMS@@

APP_PATH="$APP_PARENT/$APP_NAME"
BACKUP_PARENT="$APP_PATH-$(date '+%Y%m%d%H%M%S')"
LOGGER="$APP_PARENT/$NEW_APP_NAME Update Log.txt"

log() { printf '%s\n' "$1" >> "$LOGGER" 2>&1; }
run() { "$@" >> "$LOGGER" 2>&1; }
# A zombie has ended too: only its parent has not looked yet.
still_running() {
	state=$(sed 's/.*) //' "/proc/$OLD_PID/stat" 2>/dev/null | cut -c1)
	[ -n "$state" ] && [ "$state" != Z ]
}
launch() { nohup "$@" > /dev/null 2>&1 & }

log "\"STARTED ON $(date '+%Y-%m-%d %H:%M:%S')\""

i=1
while [ -e "$PID_FILE" ] || still_running; do
	if [ "$i" -ge 10 ]; then
		log "ERROR: Could not update app, it never quit"
		exit 1
	fi
	sleep 1
	i=$((i + 1))
done

PROCEED=1
mkdir "$BACKUP_PARENT"
log "\"Copying items to backup $BACKUP_PARENT\""
for THIS_ITEM in "$@"; do
	THIS_PATH="$APP_PARENT/$THIS_ITEM"
	log "\"Looking for item $THIS_PATH\""
	if [ ! -e "$THIS_PATH" ] && [ ! -L "$THIS_PATH" ]; then
		log "\"...NOT FOUND!\""
		continue
	fi
	log "\"...found, copying\""
	if run cp -a "$THIS_PATH" "$BACKUP_PARENT/"; then
		log "\"...confirmed\""
	else
		log "\"...FAILED! (Error $?)\""
		PROCEED=0
		break
	fi
done

if [ "$PROCEED" = 1 ]; then
	log "\"Moving the executable $APP_NAME to backup\""
	if run mv "$APP_PATH" "$BACKUP_PARENT/"; then
		log "\"...confirmed\""
		log "\"All items moved to backup\""
	else
		log "\"...FAILED! (Error $?)\""
		PROCEED=0
	fi
fi

if [ "$PROCEED" = 1 ]; then
	log "\"Copying files from $NEW_APP_PARENT to folder $APP_PARENT\""
	if run cp -a "$NEW_APP_PARENT/." "$APP_PARENT/" && [ -f "$APP_PARENT/$NEW_APP_NAME" ] && [ -x "$APP_PARENT/$NEW_APP_NAME" ]; then
		log "\"...confirmed\""
	else
		log "\"...FAILED! (Error $?)\""
		PROCEED=0
	fi
fi

if [ "$PROCEED" = 1 ]; then
	log "\"Removing backup\""
	run rm -rf "$BACKUP_PARENT"
	log "\"Removing decompressed folder\""
	run rm -rf "$DECOMPRESSED_FOLDER_PATH"
	log "\"Launching new app\""
	launch "$APP_PARENT/$NEW_APP_NAME" --tarn-success "$APP_VERSION"
else
	log " \"Attempting to restore old application\""
	if run cp -a "$BACKUP_PARENT/." "$APP_PARENT/"; then
		run rm -rf "$BACKUP_PARENT"
	fi
	log "\"Launching old app\""
	launch "$APP_PATH" --tarn-fail
fi

log "\"Removing temp folder\""
run rm -rf "$TEMP_FOLDER_PATH"
)SH");
    script =
        filledInOnePass(script, {{"@@APP_NAME@@", ShellWord(v.appName)},
                                 {"@@APP_PARENT@@", ShellWord(ShellPathQuote(v.appParent))},
                                 {"@@APP_VERSION@@", ShellWord(v.appVersion)},
                                 {"@@NEW_APP_NAME@@", ShellWord(v.newAppName)},
                                 {"@@NEW_APP_PARENT@@", ShellWord(ShellPathQuote(v.newAppParent))},
                                 {"@@TEMP_FOLDER@@", ShellWord(ShellPathQuote(v.tempFolder))},
                                 {"@@DECOMPRESSED_FOLDER@@", ShellWord(ShellPathQuote(v.decompressedFolder))},
                                 {"@@PID_FILE_PATH@@", ShellWord(ShellPathQuote(v.pidFile))},
                                 {"@@PROCESS_ID@@", ShellWord(QString::number(v.processId))},
                                 {"@@ITEMS@@", items.join(' ')}});
    return script.toUtf8();
}

}  // namespace Tarn
