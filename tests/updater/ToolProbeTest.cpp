// The real system tool probe: it finds the installer's tools on the search
// path, and a missing one stops the check with its system log entries.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestFiles.h"
#include "UpdaterTestSupport.h"
#include "kits/QStringPrinter.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnException.h"

namespace {

using Tarn::UpdateChecker;
using updater_tests::writeFile;

// Points the whole process's PATH at one temporary folder, so the probe sees just the tools a test
// puts there. The checker environment still captures both logs; its scripted tool runner alone is
// taken out.
class RealToolProbe : public ::testing::Test {
protected:
    void SetUp() override {
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", tools_.path().toLocal8Bit());
        // The real probe in place of the environment's scripted one.
        UpdateChecker::SetToolRunner(nullptr);
        ASSERT_TRUE(writeFile(QDir(program_.path()).filePath("quorvane"), "program"));
        Tarn::SetExecutableFileForTesting(QDir(program_.path()).filePath("quorvane"));
        checker_ = std::make_unique<UpdateChecker>(data_.path(), QStringLiteral("Tarn_Preferences"));
    }
    // The checker goes first, while the environment's log writers are still installed. PATH
    // belongs to the process, so without the restore later tests would search a deleted folder.
    void TearDown() override {
        checker_.reset();
        Tarn::SetExecutableFileForTesting({});
        qputenv("PATH", savedPath_);
    }

    // Permissions are set exactly as given after the write, so ReadOwner alone leaves a file that
    // exists but cannot be run. A failed ASSERT leaves just this helper, and the calling test goes
    // on.
    void addTool(const QString& name, QFileDevice::Permissions permissions) {
        const QString path = QDir(tools_.path()).filePath(name);
        ASSERT_TRUE(writeFile(path, "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(QFile::setPermissions(path, permissions));
    }

    // Runs the check with no update address: the exception means every
    // test before the address passed.
    bool probePassed() {
        // The exception alone does not count: the log must also hold the missing-address line, so
        // a TarnException of another kind reads as a failed probe, and so does a plain return.
        try {
            checker_->ExecuteAsync();
        } catch (const Tarn::TarnException&) {
            return env_.log.contains(QStringLiteral("kErrorMissingUpdateURL"));
        }
        return false;
    }

    static constexpr QFileDevice::Permissions kRunnable = QFileDevice::ReadOwner | QFileDevice::ExeOwner;

    // Declared first, so its constructor has installed the scripted runner before SetUp removes
    // it, and it is destroyed after the other members.
    updater_testing::CheckerEnvironment env_;
    QTemporaryDir tools_;
    QTemporaryDir program_;
    QTemporaryDir data_;
    QByteArray savedPath_;
    std::unique_ptr<UpdateChecker> checker_;
};

TEST_F(RealToolProbe, ToolsOnTheSearchPathPass) {
    for (const QString& tool : UpdateChecker::ProbedTools()) addTool(tool, kRunnable);
    EXPECT_TRUE(probePassed()) << env_.log.join(" | ");
    EXPECT_TRUE(env_.systemLog.isEmpty()) << env_.systemLog.join(" | ");
}

TEST_F(RealToolProbe, AMissingOrUnrunnableToolFailsBothTries) {
    struct Case {
        const char* what;
        QFileDevice::Permissions lastToolPermissions;  // 0: the last tool is missing
    };
    for (const Case& c : {Case{"missing", {}}, Case{"not runnable", QFileDevice::ReadOwner}}) {
        SCOPED_TRACE(c.what);
        // The tools of the round before carry no write permission and could not simply be opened
        // for writing again, so the folder is emptied and made anew.
        QDir(tools_.path()).removeRecursively();
        QDir().mkpath(tools_.path());
        env_.systemLog.clear();
        env_.log.clear();
        const QStringList tools = UpdateChecker::ProbedTools();
        // With tools a, b and c only c is spoiled: the earlier ones pass, and both log entries
        // must name c.
        for (const QString& tool : tools.mid(0, tools.size() - 1)) addTool(tool, kRunnable);
        if (c.lastToolPermissions != QFileDevice::Permissions()) addTool(tools.last(), c.lastToolPermissions);

        EXPECT_FALSE(probePassed());
        EXPECT_EQ(checker_->Result(), UpdateChecker::UnsupportedOS);
        EXPECT_EQ(env_.log.mid(env_.log.size() - 2),
                  (QStringList{"UnsupportedOS", "UpdateChecker: Precheck failed"}));
        const QString entry =
            "1002 Tarn.UpdateChecker.OSIsSupported: Tool not available, code 127: " + tools.last() +
            ": not found";
        EXPECT_EQ(env_.systemLog, (QStringList{entry, entry}));
    }
}

}  // namespace
