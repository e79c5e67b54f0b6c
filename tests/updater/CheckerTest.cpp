// The update check end to end: the stand-in signs and serves the update
// description over TLS, and the checker fetches, verifies and selects.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "EventWait.h"
#include "ScriptedResponder.h"
#include "StandinUpdateSite.h"
#include "TestFiles.h"
#include "UpdateSigning.h"
#include "UpdaterTestSupport.h"
#include "kits/QStringPrinter.h"
#include "updater/ModuleHelpers.h"
#include "updater/TarnException.h"
#include "updater/UpdatePacket.h"
#include "updater/Versions.h"

namespace {

using updater_tests::readFile;
using updater_tests::writeFile;

using Tarn::UpdateChecker;
using updater_testing::StandinUpdateSite;

// The longest a test waits for a check to complete, in milliseconds. It has to stay well above the
// transfer limits the tests set, such as the 700 of the stalled reply.
constexpr int kWaitMs = 20000;

std::string entry(const std::string& version, const std::string& extra = "") {
    return R"({"AppName":"Quorvane","Version":")" + version + R"(","Security Token":"t",)" +
           R"("LinuxBinary64bit":{"URL":"@@BASE@@/q.zip","Hash":"d41d8cd98f00b204e9800998ecf8427e",)" +
           R"("ExecutableName":"quorvane"})" + (extra.empty() ? "" : "," + extra) + "}";
}

class CheckAgainstStandin : public ::testing::Test {
protected:
    // Made once for the suite rather than for each test. The parametrised suite derived from this
    // class runs it again, and gets a site of its own after the first has been deleted.
    static void SetUpTestSuite() { site_ = new StandinUpdateSite; }
    static void TearDownTestSuite() { delete site_; }

    void SetUp() override {
        ASSERT_TRUE(standin().isRunning()) << standin().errorText().toStdString();
        environment_ = std::make_unique<testing_support::ScopedStandinEnvironment>(standin());
        // The site outlives each test, so a description left by the one before would still be
        // served. Both forms go: the bare body, which the site signs, and the whole packet, which
        // is served as written.
        QFile::remove(sitePath("UpdateInformation.json"));
        QFile::remove(sitePath("UpdateInformation.body.json"));
        // The version belongs to the whole process, so it is kept here and put back in TearDown.
        saved_ = Tarn::AppVersion();
        // The entries in the tests are chosen round this version: 1.0d69 and 1.0d60 are not newer
        // than it, 1.1b3 and 1.2 are.
        Tarn::SetAppVersion({1, 0, 0, 0, 69});
        // The check refuses to run when it may not write to the program, so it is given a scratch
        // file in a folder of its own instead of the test program.
        ASSERT_TRUE(writeFile(QDir(program_.path()).filePath("quorvane"), "program"));
        Tarn::SetExecutableFileForTesting(QDir(program_.path()).filePath("quorvane"));

        checker = site_->checker(data_.path());
        // The result is read while the event is being raised, so `completions` shows both what
        // each check ended with and how many events came. Comparing it with a list of one value
        // therefore also catches an event raised twice.
        QObject::connect(checker.get(), &UpdateChecker::ExecuteAsyncComplete,
                         [this](UpdateChecker*) { completions.push_back(checker->Result()); });
    }
    void TearDown() override {
        Tarn::SetExecutableFileForTesting({});
        Tarn::SetAppVersion(saved_);
    }

    static testing_support::StandinProcess& standin() { return site_->standin(); }
    static QString sitePath(const char* name) { return site_->releaseFile(QString::fromLatin1(name)); }
    // A packet signed with the site's own key, for tests that write UpdateInformation.json
    // themselves and spoil it first.
    static QByteArray signedPacket(const std::string& body) {
        return QByteArray::fromStdString(updatesign::signPacket(
            body, readFile(site_->dataFile(QStringLiteral("update-signing-key.pem"))).toStdString()));
    }

    // Runs one check to its completion event.
    ::testing::AssertionResult checkToCompletion() {
        // The wait ends at the first completion, so this serves once in a test: with `completions`
        // already filled, a second call would return before its check had ended. A check stopped
        // by the precheck raises no event and would wait out the whole of kWaitMs.
        checker->ExecuteAsync();
        return testing_support::waitUntil([this] { return !completions.empty(); }, kWaitMs);
    }

    testing_support::ScopedScriptedResponder boxes;
    updater_testing::CheckerEnvironment env;
    std::shared_ptr<UpdateChecker> checker;
    std::vector<qint64> completions;

    static StandinUpdateSite* site_;

private:
    std::unique_ptr<testing_support::ScopedStandinEnvironment> environment_;
    QTemporaryDir data_;
    QTemporaryDir program_;
    Tarn::AppVersionParts saved_;
};

StandinUpdateSite* CheckAgainstStandin::site_ = nullptr;

TEST_F(CheckAgainstStandin, NoNewerEntryGivesNoUpdateAndTheLogLines) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), ("[" + entry("1.0d69") + "]").c_str()));
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::NoUpdateAvailable});
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join(" | ");
    EXPECT_TRUE(env.window->choices.empty());
    ASSERT_GE(env.log.size(), 4);
    // Next to each other in the log: nothing is written between the start of the check and its
    // fetch.
    EXPECT_EQ(env.log.indexOf("UpdateChecker: ExecuteAsync"),
              env.log.indexOf("UpdateChecker: FetchAsync") - 1);
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: AsyncHTTP_PageReceived: TARN "), 1);
    EXPECT_EQ(env.linesStartingWith("ProcessUpdateData: [{\"AppName\":\"Quorvane\""), 1);
    EXPECT_EQ(env.probed, Tarn::UpdateChecker::ProbedTools());
    // A check that has ended must have left the list of running checkers.
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());
}

TEST_F(CheckAgainstStandin, NewerSignedEntriesAreOfferedInOrder) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"),
                          ("[" + entry("1.0d60") + "," + entry("1.2") + "," + entry("1.1b3") + "]").c_str()));
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::UpdateAvailable});
    ASSERT_EQ(env.window->choices.size(), 1u);
    // 1.0d60 is dropped as older than the running 1.0d69. The two that remain stand in the order
    // of the description, which here is also newest first.
    EXPECT_EQ(env.window->versionsOffered(), (QStringList{"1.2", "1.1b3"}));
    // The stand-in writes its own address into the description.
    EXPECT_TRUE(
        env.window->choices[0].updates[0]->PlatformBinarySameBitness()->URL.startsWith("https://127.0.0.1:"));
}

TEST_F(CheckAgainstStandin, ARequiredEntryGivesThree) {
    // The running 1.0d69 is below the minimum of 1.1, which turns the offer of 1.2 from an
    // ordinary update into a required one.
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"),
                          ("[" + entry("1.2", R"("MinimumRequiredVersion":"1.1")") + "]").c_str()));
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::RequiredUpdateAvailable});
}

TEST_F(CheckAgainstStandin, ASkippedVersionGivesOne) {
    // Set before the check, since 1.2 is newer and would otherwise be offered. The result still
    // tells that an update exists, but the window is not asked to show it.
    checker->IgnoreVersion(QStringLiteral("1.2"));
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), ("[" + entry("1.2") + "]").c_str()));
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::IgnoredUpdateAvailable});
    EXPECT_TRUE(env.window->choices.empty());
}

// One way to spoil a good packet. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores; `text` is the message expected in the log and in the boxes.
struct RefusedPacket {
    const char* name;
    std::function<QByteArray(const QByteArray& good)> make;
    const char* text;
};

class RefusedPackets : public CheckAgainstStandin, public ::testing::WithParamInterface<RefusedPacket> {};

// Try Again fetches anew and the same refusal comes back; Later ends the
// check with -1 and one completion.
TEST_P(RefusedPackets, AreReportedThenRetriedThenGivenUp) {
    // Written as the whole packet, not as the body: the site would sign a body afresh, and the
    // damage would be lost.
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.json"),
                          GetParam().make(signedPacket("[" + entry("1.2") + "]"))));
    // Each refusal shows two boxes, the message and then the choice. Ok and Action answer the
    // first pair and start a second fetch; Ok and Cancel answer the second pair and end the check.
    // That makes four boxes, two fetches and two HandleError lines.
    for (auto answer :
         {platform::Answer::Ok, platform::Answer::Action, platform::Answer::Ok, platform::Answer::Cancel})
        boxes->queueAnswer(answer);
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::ErrorOccurred});
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: FetchAsync"), 2);
    EXPECT_EQ(env.linesStartingWith(QStringLiteral("UpdateChecker: HandleError: ") + GetParam().text), 2);
    ASSERT_EQ(boxes->shown().size(), 4u);
    EXPECT_EQ(boxes->shown()[0].text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(boxes->shown()[1].explanation, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(boxes->shown()[3].captions, (QStringList{"Try Again", "Later"}));
    EXPECT_TRUE(env.window->choices.empty());
}

// TamperedBody changes the text after signing, on a copy because replace works in place.
// WrongMarker swaps the first five characters for others of the same length, so that the rest of
// the packet keeps its position and only the marker can be at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPackets,
    ::testing::Values(RefusedPacket{"TamperedBody",
                                    [](const QByteArray& g) { return QByteArray(g).replace("1.2", "9.2"); },
                                    "The RSA signature of the update packet cannot be verified."},
                      RefusedPacket{"ForeignKey",
                                    [](const QByteArray& g) {
                                        // The body is untouched and the signature is a real one,
                                        // but made with a key the checker does not hold, so it is
                                        // refused with the same words as a changed body.
                                        const auto other = updatesign::generateKeyPair();
                                        return QByteArray::fromStdString(updatesign::signPacket(
                                            Tarn::SeparatePacket(g).body.toStdString(), other.privateKeyPem));
                                    },
                                    "The RSA signature of the update packet cannot be verified."},
                      RefusedPacket{"WrongMarker", [](const QByteArray& g) { return "ABCD " + g.mid(5); },
                                    "The update packet signature marker was incorrect."},
                      RefusedPacket{"Empty", [](const QByteArray&) { return QByteArray(); },
                                    "No update data was available."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckAgainstStandin, NotFoundGives404WithoutAnyBox) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), ("[" + entry("1.2") + "]").c_str()));
    // Only the next request fails. A good packet with a newer version lies behind it, so a check
    // that asked again would end with an update instead of PageNotFound.
    ASSERT_TRUE(standin().failNext(1, 404, R"({"error":"gone"})"));
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(env.linesStartingWith(R"(UpdateChecker: AsyncHTTP_PageReceived: {"error":"gone"})"), 1);
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::PageNotFound});
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_EQ(env.linesStartingWith("ProcessUpdateData"), 0);
}

TEST_F(CheckAgainstStandin, AStalledReplyIsATimeOutError) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), ("[" + entry("1.2") + "]").c_str()));
    // The reply is held for 4000 ms, so it is the limit of 700 that ends the transfer. With both
    // limits above the stall, the packet would arrive and 1.2 be offered.
    checker->SetTransferTimeouts(5000, 700);
    ASSERT_TRUE(standin().stallNext(1, 4000));
    boxes->queueAnswer(platform::Answer::Ok);
    boxes->queueAnswer(platform::Answer::Cancel);
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::ErrorOccurred});
    ASSERT_TRUE(checker->LastError.has_value());
    EXPECT_EQ(checker->LastError->className, "TimeoutException");
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: AsyncHTTP_Error: TimeoutException "), 1);
    ASSERT_FALSE(boxes->shown().empty());
    EXPECT_EQ(boxes->shown()[0].text, checker->LastError->message);
}

TEST_F(CheckAgainstStandin, AnUntrustedServerIsATransferError) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), ("[" + entry("1.2") + "]").c_str()));
    qputenv("QUORVANE_CA_FILE", "/nonexistent/ca.pem");
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::ErrorOccurred});
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: AsyncHTTP_Error: NetworkException "), 1);
    EXPECT_TRUE(env.window->choices.empty());
}

// The synchronous check ends before it returns, with the same results and
// without an event.
TEST_F(CheckAgainstStandin, TheSynchronousCheckEndsBeforeReturning) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"),
                          ("[" + entry("1.0d60") + "," + entry("1.2") + "]").c_str()));
    checker->Execute();
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdateAvailable);
    ASSERT_EQ(env.window->choices.size(), 1u);
    EXPECT_EQ(env.window->versionsOffered(), QStringList{"1.2"});
    // Checked first because indexOf gives -1 for a missing line, and -1 + 1 would match a
    // FetchAndProcess line at the very start of the log.
    ASSERT_GE(env.log.indexOf("UpdateChecker: Execute"), 0);
    EXPECT_EQ(env.log.indexOf("UpdateChecker: FetchAndProcess"),
              env.log.indexOf("UpdateChecker: Execute") + 1);
    EXPECT_EQ(env.log.last(), "UpdateChecker: ProcessRaw failed");  // written after a good check too
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());

    // The same checker is used again, so its earlier UpdateAvailable has to be replaced by the new
    // result.
    ASSERT_TRUE(standin().failNext(1, 404, R"({"error":"gone"})"));
    checker->Execute();
    EXPECT_EQ(checker->Result(), UpdateChecker::PageNotFound);
    EXPECT_EQ(env.log.last(), "UpdateChecker: 404 error");
    EXPECT_TRUE(completions.empty());
}

TEST_F(CheckAgainstStandin, TheSynchronousCheckAsksAgainWhenTheMemberTriesAgain) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.json"), "not a packet"));
    for (auto answer :
         {platform::Answer::Ok, platform::Answer::Action, platform::Answer::Ok, platform::Answer::Cancel})
        boxes->queueAnswer(answer);
    checker->Execute();
    EXPECT_EQ(checker->Result(), UpdateChecker::ErrorOccurred);
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: HandleError: "), 2);  // Try Again, then Later
    // Written once, when the check is given up, and not for each of the two refusals.
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: ProcessRaw failed"), 1);
    EXPECT_TRUE(completions.empty());
}

TEST_F(CheckAgainstStandin, PrecheckFailuresRaiseNoEvent) {
    // Each cause is set up alone and undone before the next, so every result has one possible
    // reason. The open window is found before any tool is probed, which is why `probed` stays
    // empty.
    env.window->open = true;
    checker->ExecuteAsync();
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdateAlreadyInProgress);
    EXPECT_EQ(env.log.mid(env.log.size() - 3),
              (QStringList{"UpdateChecker: ExecuteAsync", "Update already in progress",
                           "UpdateChecker: Precheck failed"}));
    EXPECT_TRUE(env.probed.isEmpty());

    env.window->open = false;
    // Now every probe fails. Two failures are logged and the system counts as unsupported, whereas
    // a single failure is passed over, as the last test shows.
    env.toolExitCode = 1;
    checker->ExecuteAsync();
    EXPECT_EQ(checker->Result(), UpdateChecker::UnsupportedOS);
    EXPECT_EQ(env.systemLog.size(), 2);
    EXPECT_EQ(env.systemLog[0], "1002 Tarn.UpdateChecker.OSIsSupported: Tool not available, code 1");

    env.toolExitCode = 0;
    QTemporaryDir program;
    ASSERT_TRUE(writeFile(QDir(program.path()).filePath("quorvane"), "program"));
    QFile::setPermissions(QDir(program.path()).filePath("quorvane"), QFileDevice::ReadOwner);
    Tarn::SetExecutableFileForTesting(QDir(program.path()).filePath("quorvane"));
    checker->ExecuteAsync();
    EXPECT_EQ(checker->Result(), UpdateChecker::NoWritePermission);
    EXPECT_TRUE(env.log.contains("NoWritePermission 2"));

    // An event from work still running would come after ExecuteAsync has returned, so the absence
    // of events means something only once that work has settled.
    ASSERT_TRUE(testing_support::waitForBackgroundWorkToSettle());
    EXPECT_TRUE(completions.empty());
}

TEST_F(CheckAgainstStandin, MisuseRaisesAndSendsNothing) {
    // Blanks alone count as no address.
    checker->UpdateURL = QStringLiteral("   ");
    // Caught by hand rather than with EXPECT_THROW, because the message and the recorded stack are
    // looked at too.
    try {
        checker->ExecuteAsync();
        FAIL();
    } catch (const Tarn::TarnException& error) {
        EXPECT_EQ(error.Message(), "The update URL is missing.");
        EXPECT_EQ(error.Stack().last(), "Tarn.UpdateChecker.Precheck");
    }
    EXPECT_TRUE(env.log.contains("kErrorMissingUpdateURL"));
    EXPECT_EQ(checker->Result(), UpdateChecker::NotYetChecked);

    // The address is now filled in, so refusing redirection is the only thing left to raise on.
    checker->UpdateURL = QStringLiteral("https://127.0.0.1:1/x");
    checker->AllowRedirection = false;
    EXPECT_THROW(checker->ExecuteAsync(), Tarn::TarnException);
    EXPECT_TRUE(UpdateChecker::AsyncCheckers().empty());
    EXPECT_EQ(checker->Result(), UpdateChecker::NotYetChecked);
}

TEST_F(CheckAgainstStandin, AProbeThatFailsOnceWritesOneEntryAndGoesOn) {
    ASSERT_TRUE(writeFile(sitePath("UpdateInformation.body.json"), "[]"));
    int runs = 0;
    Tarn::UpdateChecker::SetToolRunner([&runs](const QString&, const QStringList&, int) {
        // Only the first run gives 127; later ones give 0. The blanks and the line break round the
        // output are there to show that it is trimmed before it is logged.
        return Tarn::UpdateChecker::ToolRun{++runs == 1 ? 127 : 0, QStringLiteral("  missing \n")};
    });
    ASSERT_TRUE(checkToCompletion());
    EXPECT_EQ(env.systemLog,
              QStringList{"1002 Tarn.UpdateChecker.OSIsSupported: Tool not available, code 127: missing"});
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::NoUpdateAvailable});
}

}  // namespace
