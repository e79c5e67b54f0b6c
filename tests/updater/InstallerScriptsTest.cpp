/*
 * Checks the text of the generated installer scripts in three ways: by comparing it whole with
 * golden files, by searching it for particular lines, and, for Linux, by running its opening
 * assignments in a real /bin/sh. The Windows and Mac tests share the values from windowsValues and
 * vary the manifest. The quoting helpers also have a test of their own. The golden files are read
 * from the folder named by QUORVANE_UPDATER_GOLDEN_DIR, which must be defined when this is built.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "EventWait.h"
#include "kits/QStringPrinter.h"
#include "updater/InstallerScripts.h"

namespace {

// The golden files depend on these values, so a change here means editing them too. tempFolder
// ends in two backslashes on purpose: the line-ending test expects the path in the script without
// either.
Tarn::InstallerScriptValues windowsValues(QStringList manifest) {
    Tarn::InstallerScriptValues v;
    v.appName = QStringLiteral("Quorvane.exe");
    v.appParent = QStringLiteral("C:\\Program Files\\Quorvane\\");
    v.appVersion = QStringLiteral("1.0d69_64-bit");
    v.newAppName = QStringLiteral("Quorvane.exe");
    v.newAppParent = QStringLiteral("C:\\Program Files\\Quorvane\\Quorvane- decompressed\\Quorvane");
    v.tempFolder = QStringLiteral("C:\\Program Files\\Quorvane\\Quorvane.exe-tempfolder\\\\");
    v.decompressedFolder = QStringLiteral("C:\\Program Files\\Quorvane\\Quorvane- decompressed");
    v.pidFile = QStringLiteral("C:\\Users\\m\\AppData\\Local\\Temp\\TMP0001.tmp");
    v.manifest = std::move(manifest);
    return v;
}

// The committed text the builder's output must match. A script that
// changes on purpose gets its golden file edited by hand and reviewed; what
// the builder made is left in the test's working folder to compare with.
QByteArray golden(const char* name, const QByteArray& produced) {
    // The macro must expand to a string literal, because it is joined to "/" by literal
    // concatenation.
    QFile file(QStringLiteral(QUORVANE_UPDATER_GOLDEN_DIR "/") + QString::fromLatin1(name));
    // This expectation does not stop the test. An unreadable file yields an empty text, and the
    // caller's size and equality checks then report it as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray expected = file.readAll();
    if (expected != produced) {
        QFile made(QString::fromLatin1(name) + QStringLiteral(".produced"));
        if (made.open(QIODevice::WriteOnly | QIODevice::Truncate)) made.write(produced);
    }
    return expected;
}

TEST(InstallerScripts, WindowsScriptMatchesItsGoldenText) {
    // The names hold a blank, a "$1" and a backslash. A text replacement that gives "$1" or
    // backslashes a meaning of their own would change them.
    const struct {
        const char* golden;
        QStringList manifest;
    } cases[] = {
        {"windows-empty-manifest.bat", {}},
        {"windows-three-items.bat",
         {QStringLiteral("Quorvane Libs"), QStringLiteral("price$1.dll"), QStringLiteral("back\\slash.txt")}},
    };
    for (const auto& c : cases) {
        const QByteArray script = Tarn::WindowsInstallerScript(windowsValues(c.manifest));
        const QByteArray expected = golden(c.golden, script);
        // Guards against a golden file that is missing or empty: without it, an empty script would
        // match an empty text and pass.
        EXPECT_GT(expected.size(), 1000) << c.golden;
        EXPECT_EQ(script, expected) << c.golden;
    }
}

TEST(InstallerScripts, WindowsScriptHasCrLfEverywhereAndKeepsItsFirstLine) {
    const QByteArray script = Tarn::WindowsInstallerScript(windowsValues({QStringLiteral("a b")}));
    EXPECT_TRUE(script.startsWith("@ECHO OFF \r\n"));
    EXPECT_TRUE(script.endsWith("\r\n"));
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(script.count("\r\n"), script.count('\n'));
    EXPECT_FALSE(script.contains("@@"));
    EXPECT_FALSE(script.contains("PSEUDO-ARRAY"));
    // The item name stays as it is in the SET line, but in the label below its blank becomes an
    // underscore: "a b" gives ":copy_a_b".
    EXPECT_TRUE(script.contains("SET THIS_ITEM=a b\r\n"));
    EXPECT_TRUE(script.contains(":copy_a_b\r\n"));
    EXPECT_TRUE(
        script.contains("SET TEMP_FOLDER_PATH=C:\\Program Files\\Quorvane\\Quorvane.exe-tempfolder\r\n"));
}

TEST(InstallerScripts, ShellQuotingRules) {
    EXPECT_EQ(Tarn::ShellQuote(QString()), QStringLiteral("\"\""));
    EXPECT_EQ(Tarn::ShellQuote(QStringLiteral("a\"b")), QStringLiteral("\"a\"b\""));
    // ShellPathQuote adds no quotes here. It strips trailing separators of both kinds, however
    // many: "C:\dir\\" loses two, and "C:\" loses its only one and becomes "C:".
    EXPECT_EQ(Tarn::ShellPathQuote(QStringLiteral("C:\\dir\\\\")), QStringLiteral("C:\\dir"));
    EXPECT_EQ(Tarn::ShellPathQuote(QStringLiteral("C:\\")), QStringLiteral("C:"));
    EXPECT_EQ(Tarn::ShellPathQuote(QStringLiteral("/opt/app/")), QStringLiteral("/opt/app"));
    // Inside single quotes the shell leaves $ and backticks alone. A single quote cannot stand
    // there, so it is written by closing the quotes, adding an escaped quote and opening them
    // again.
    EXPECT_EQ(Tarn::ShellWord(QStringLiteral("it's $HOME `x`")), QStringLiteral("'it'\\''s $HOME `x`'"));
}

TEST(InstallerScripts, MacScriptFillsTheSameTemplateWithQuotedNames) {
    const QByteArray script = Tarn::MacInstallerScript(windowsValues({}));
    EXPECT_TRUE(script.contains("SET APP_NAME=\"Quorvane.exe\"\n"));
    EXPECT_TRUE(script.contains("SET APP_VERSION=\"1.0d69_64-bit\"\n"));
    EXPECT_FALSE(script.contains('\r'));
}

// Every value of the Linux installer reaches the shell as one word: a name
// with quotes, blanks and shell syntax comes out of it unchanged.
TEST(InstallerScripts, LinuxScriptCarriesHostileNamesAsPlainWords) {
    QTemporaryDir dir;
    Tarn::InstallerScriptValues v;
    v.appName = QStringLiteral("it's a \"program\"; touch pwned");
    v.appParent = dir.path();
    v.appVersion = QStringLiteral("1.0 (7) $(touch pwned)");
    v.newAppName = QStringLiteral("new `touch pwned`");
    // This value looks like a template placeholder. If values were filled in one after another
    // over the whole text, the application name would replace it.
    v.newAppParent = dir.path() + QStringLiteral("/@@APP_NAME@@");
    v.tempFolder = dir.path();
    v.decompressedFolder = dir.path();
    v.pidFile = dir.path() + QStringLiteral("/pid $x");
    v.manifest = {QStringLiteral("a b"), QStringLiteral("c'd"), QStringLiteral("-e")};
    QByteArray script = Tarn::LinuxInstallerScript(v);
    // Keep only the assignments, then print them back.
    script = script.left(script.indexOf("\nAPP_PATH=")) +
             "\nprintf '%s\\n' \"$APP_NAME\" \"$APP_VERSION\" \"$NEW_APP_NAME\" \"$NEW_APP_PARENT\" "
             "\"$PID_FILE\" \"$@\"\n";
    // printf repeats its format for each argument, so every value gets a line of its own, and "$@"
    // adds one line per manifest item. A name split at a blank would show up as extra lines.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    ASSERT_TRUE(testing_support::waitUntil([&] { return shell.state() == QProcess::NotRunning; },
                                           testing_support::kProcessWaitMs));
    const QStringList printed =
        QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(printed, (QStringList{v.appName, v.appVersion, v.newAppName, v.newAppParent, v.pidFile,
                                    QStringLiteral("a b"), QStringLiteral("c'd"), QStringLiteral("-e")}));
    // The shell ran in dir, so a "touch pwned" carried out from one of the names would have left
    // its file here.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
}

}  // namespace
