/*
 * Feeds update descriptions to an UpdateChecker and checks what it concludes: the result code, the
 * versions offered, the boxes shown and the lines logged. The Selection fixture sets the running
 * version to 1.2 and passes each body through process(). The scripted responder stands in for the
 * user, so a test that depends on an answer queues it before the call. The environment records
 * each opening of the update window, which lets tests read the offered versions afterwards. Two
 * tables cover readable and unreadable data, and the single tests cover settings, transfer errors
 * and dry runs.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ScriptedResponder.h"
#include "UpdaterTestSupport.h"
#include "kits/QStringPrinter.h"
#include "updater/Versions.h"

namespace {

using Tarn::UpdateChecker;
using Tarn::UpdateCheckerProbe;

// Has the form of a usable hash, 32 hex digits. The BadHashNeverOfferedNorRequired row uses "abc"
// instead, and its entry is left out.
const char* const kHash = "d41d8cd98f00b204e9800998ecf8427e";

// One entry of an update description; extra members are appended as given.
std::string entry(const std::string& version, const std::string& extra = "") {
    // extra must be one or more complete members without a leading comma, which is added here. It
    // lands beside "Version", not inside the binary. The version goes in without escaping, so it
    // must not contain quotes or backslashes.
    return R"({"AppName":"Quorvane","Version":")" + version + R"(","Security Token":"t",)" +
           R"("LinuxBinary64bit":{"URL":"https://h/q.zip","Hash":")" + kHash +
           R"(","ExecutableName":"quorvane"})" + (extra.empty() ? "" : "," + extra) + "}";
}

std::string array(std::initializer_list<std::string> entries) {
    std::string text = "[";
    // The text is longer than "[" once an entry has been added, so commas go only between entries
    // and an empty list gives "[]".
    for (const auto& e : entries) text += (text.size() > 1 ? "," : "") + e;
    return text + "]";
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        // The version is shared by the whole process. It is saved here and put back in TearDown so
        // that tests running later do not see 1.2.
        saved_ = Tarn::AppVersion();
        Tarn::SetAppVersion({1, 2, 0, 3, 0});  // "1.2"
        checker = std::make_shared<UpdateChecker>(folder.path(), QStringLiteral("Tarn_Preferences"));
    }
    void TearDown() override { Tarn::SetAppVersion(saved_); }

    // True means that processing has ended, even with an error the user put off until later. False
    // means that the user chose to try again.
    bool process(const std::string& body) {
        return UpdateCheckerProbe::ProcessUpdateData(*checker, QByteArray::fromStdString(body));
    }

    // Members are destroyed in reverse order, so the folder, the boxes and the environment outlast
    // the fixture's own reference to the checker. The window record may hold another reference,
    // and the folder outlasts that one too.
    QTemporaryDir folder;
    testing_support::ScopedScriptedResponder boxes;
    updater_testing::CheckerEnvironment env;
    std::shared_ptr<UpdateChecker> checker;
    // Stays empty unless a test connects the checker's completion signal to it.
    std::vector<qint64> completions;
    Tarn::AppVersionParts saved_;
};

// result is the plain number of the checker's result. In the rows below, 0 goes with nothing newer
// to offer, 1 with newer versions that were all skipped, 2 with an optional update and 3 with a
// required one.
struct SelectionCase {
    const char* name;
    std::string body;
    QStringList ignored;
    qint64 result;
    QStringList offered;
};

class SelectionRules : public Selection, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionRules, SetTheResultAndOfferTheKeptEntriesInOrder) {
    // Versions have to be ignored before processing, because the choice of entries is made during
    // that call.
    for (const QString& version : GetParam().ignored) checker->IgnoreVersion(version);
    EXPECT_TRUE(process(GetParam().body));
    EXPECT_EQ(checker->Result(), GetParam().result);
    EXPECT_TRUE(boxes->shown().empty()) << boxes->texts().join(" | ").toStdString();
    if (GetParam().offered.isEmpty()) {
        EXPECT_TRUE(env.window->choices.empty());
    } else {
        // Stops the test here if no window was opened, since the next lines read the first record.
        ASSERT_EQ(env.window->choices.size(), 1u);
        EXPECT_EQ(env.window->choices[0].checker, checker);
        EXPECT_EQ(env.window->versionsOffered(), GetParam().offered);
    }
}

// The minimum 1.3 is above the running 1.2, which makes an entry carrying it required.
const std::string kRequired = R"("MinimumRequiredVersion":"1.3")";
INSTANTIATE_TEST_SUITE_P(
    Table, SelectionRules,
    ::testing::Values(
        SelectionCase{"EmptyArray", "[]", {}, 0, {}}, SelectionCase{"EmptyObject", "{}", {}, 0, {}},
        SelectionCase{"Blank", " \n ", {}, 0, {}},
        SelectionCase{"OlderOrEqual", array({entry("1.1"), entry("1.2"), entry("1.2b9")}), {}, 0, {}},
        SelectionCase{"Newer", array({entry("1.1"), entry("1.3"), entry("2.0d1")}), {}, 2, {"1.3", "2.0d1"}},
        SelectionCase{"Skipped", array({entry("1.3")}), {"1.3"}, 1, {}},
        SelectionCase{"SkippedAnyCase", array({entry("1.3B1")}), {"1.3b1"}, 1, {}},
        SelectionCase{"RequiredCannotBeSkipped", array({entry("1.3", kRequired)}), {"1.3"}, 3, {"1.3"}},
        SelectionCase{
            "RequiredAndOptional", array({entry("1.4", kRequired), entry("1.3")}), {}, 3, {"1.4", "1.3"}},
        // A beta build 2001 of the running version is older, though its number carries above it.
        SelectionCase{"PlacesOfAThousandAndMore",
                      array({entry("2024.1"), entry("1.2b2001"),
                             entry("1.1000", R"("MinimumRequiredVersion":"1.2b2001")")}),
                      {},
                      2,
                      {"2024.1", "1.1000"}},
        SelectionCase{"SkippedThenApplies", array({entry("1.3"), entry("1.4")}), {"1.3"}, 2, {"1.4"}},
        SelectionCase{"MinimumEqualToRunningIsNotRequired",
                      array({entry("1.3", R"("MinimumRequiredVersion":"1.2")")}),
                      {},
                      2,
                      {"1.3"}},
        SelectionCase{
            "NoLinuxBinary",
            array({R"({"AppName":"Q","Version":"1.5","Security Token":"t","MinimumRequiredVersion":"1.5",)"
                   R"("WindowsBinary64bit":{"URL":"u","Hash":"d41d8cd98f00b204e9800998ecf8427e",)"
                   R"("ExecutableName":"q.exe"}})"}),
            {},
            0,
            {}},
        SelectionCase{
            "BadHashNeverOfferedNorRequired",
            array({R"({"AppName":"Q","Version":"1.5","Security Token":"t","MinimumRequiredVersion":"1.5",)"
                   R"("LinuxBinary64bit":{"URL":"u","Hash":"abc","ExecutableName":"q"}})",
                   entry("1.3")}),
            {},
            2,
            {"1.3"}},
        SelectionCase{"InvalidBinaryDropped",
                      array({R"({"AppName":"Q","Version":"1.5","Security Token":"t",)"
                             R"("LinuxBinary64bit":{"URL":"u","Hash":"d41d8cd98f00b204e9800998ecf8427e"}})"}),
                      {},
                      0,
                      {}},
        SelectionCase{"PathInAppNameDropped",
                      array({R"({"AppName":"../Q","Version":"1.5","Security Token":"t",)"
                             R"("LinuxBinary64bit":{"URL":"u","Hash":"d41d8cd98f00b204e9800998ecf8427e",)"
                             R"("ExecutableName":"q"}})"}),
                      {},
                      0,
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection, AllowedStageThreeOffersFinalVersionsOnly) {
    // All four entries are newer than 1.2, so only their stage can remove the first three.
    checker->AllowedStage = 3;
    EXPECT_TRUE(process(array({entry("1.3d1"), entry("1.3a1"), entry("1.3b1"), entry("1.3")})));
    EXPECT_EQ(env.window->versionsOffered(), QStringList{"1.3"});
}

// The same entry and the same ignored version give result 1 in the Skipped row, where HonorIgnored
// is left as it was.
TEST_F(Selection, HonorIgnoredFalseNeverSkips) {
    checker->HonorIgnored = false;
    checker->IgnoreVersion(QStringLiteral("1.3"));
    EXPECT_TRUE(process(array({entry("1.3")})));
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdateAvailable);
}

TEST_F(Selection, WithoutTheWindowFlagTheResultIsSetButNoWindowOpens) {
    // Clears a single flag and leaves the other low 16 bits set, so only the update window is
    // turned off.
    checker->AllowedInteraction = 0xFFFF & ~UpdateChecker::InteractionUpdateWindow;
    EXPECT_TRUE(process(array({entry("1.3", kRequired)})));
    EXPECT_EQ(checker->Result(), UpdateChecker::RequiredUpdateAvailable);
    EXPECT_TRUE(env.window->choices.empty());
}

struct BadDataCase {
    const char* name;
    std::string body;
    const char* report;
};
class BadUpdateData : public Selection, public ::testing::WithParamInterface<BadDataCase> {};
// The first answer closes the plain box with the report, and the second picks Later in the box
// that follows. The order of the queue matters, because the second answer decides what process()
// returns.
TEST_P(BadUpdateData, IsReportedOnceAndOffersNothing) {
    boxes->queueAnswer(platform::Answer::Ok);
    boxes->queueAnswer(platform::Answer::Cancel);
    EXPECT_TRUE(process(GetParam().body));  // Later: processing has ended
    EXPECT_EQ(checker->Result(), UpdateChecker::ErrorOccurred);
    ASSERT_EQ(boxes->shown().size(), 2u);
    // The same report must appear twice: as the text of the plain box and as the explanation of
    // the second one.
    EXPECT_EQ(boxes->shown()[0].text, QString::fromUtf8(GetParam().report));
    EXPECT_EQ(boxes->shown()[1].kind, platform::BoxKind::Explained);
    EXPECT_EQ(boxes->shown()[1].text, "An error has occurred. Would you like to try again now or later?");
    EXPECT_EQ(boxes->shown()[1].explanation, QString::fromUtf8(GetParam().report));
    EXPECT_EQ(boxes->shown()[1].captions, (QStringList{"Try Again", "Later"}));
    EXPECT_TRUE(env.window->choices.empty());
}
// In MissingToken the first entry is good, yet nothing is offered: one malformed entry spoils the
// whole text, while an entry with an unusable binary is merely dropped. An object is accepted in
// place of an array only when it is empty, as the EmptyObject row above shows.
INSTANTIATE_TEST_SUITE_P(
    Table, BadUpdateData,
    ::testing::Values(
        BadDataCase{"MissingToken", array({entry("1.3"), R"({"AppName":"Q","Version":"1.4"})"}),
                    "The update data cannot be read. - Missing security token"},
        BadDataCase{"EmptyToken", array({R"({"AppName":"Q","Version":"1.4","Security Token":""})"}),
                    "The update data cannot be read. - Missing security token"},
        BadDataCase{"BadVersion", array({entry("1.3-beta")}),
                    "The update data cannot be read. - Version is not properly formatted: 1.3-beta"},
        BadDataCase{"ObjectWithMembers", R"({"a":1})",
                    "The update data cannot be read. - the update data must be an array of entries"},
        BadDataCase{"ElementNotObject", "[1]",
                    "The update data cannot be read. - an update entry must be a JSON object"},
        BadDataCase{
            "BinaryNotObject",
            array({R"({"AppName":"Q","Version":"1.4","Security Token":"t","LinuxBinary64bit":null})"}),
            "The update data cannot be read. - a binary entry must be a JSON object"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Selection, TooDeepOrBrokenJsonIsBadData) {
    for (const std::string& body : {std::string(40, '[') + std::string(40, ']'), std::string("[{")}) {
        // Without this, the first box on record would still be the one from the previous text.
        boxes->clear();
        EXPECT_TRUE(process(body));
        ASSERT_FALSE(boxes->shown().empty());
        // Only the common opening is compared, because the rest of the message depends on what the
        // parser reports.
        EXPECT_TRUE(boxes->shown()[0].text.startsWith("The update data cannot be read. - "))
            << boxes->shown()[0].text;
    }
}

// Outside text reaches the log and the boxes cut to the length every shown reply has.
TEST_F(Selection, AMegabyteVersionIsCutInTheLogAndTheBox) {
    // The "-x" at the end makes the version badly formed, and that is what brings it into the
    // error message.
    const std::string version = "1." + std::string(1000000, '7') + "-x";
    EXPECT_TRUE(process(array({entry(version)})));
    ASSERT_FALSE(boxes->shown().empty());
    const QString box = boxes->shown()[0].text;
    EXPECT_TRUE(box.startsWith("The update data cannot be read. - Version is not properly formatted: 1.777"));
    // The bound leaves some room for the opening words and the closing note that gives the full
    // length, so it is not the exact length of the cut.
    EXPECT_LT(box.size(), 2100);
    EXPECT_TRUE(box.endsWith("characters in all]")) << box.right(100);
    ASSERT_FALSE(env.log.isEmpty());
    for (const QString& line : env.log) EXPECT_LT(line.size(), 2100) << line.left(100);
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: HandleError: The update data cannot be read."), 1);
}

// The plain box shows the empty message as received; the stored error says what failed.
TEST_F(Selection, ATransferErrorWithoutMessageStoresAFilledInOne) {
    // Reads the result at the moment of the signal. The check at the end thus shows that the
    // result was already set by then, and that completion was announced exactly once.
    QObject::connect(checker.get(), &UpdateChecker::ExecuteAsyncComplete,
                     [this](UpdateChecker*) { completions.push_back(checker->Result()); });
    // The empty braces are the message. The stored error gets one built from the class name, while
    // both boxes keep the empty text.
    UpdateCheckerProbe::TransferError(*checker, Tarn::SocketError{QStringLiteral("NetworkException"), {}, 7});
    ASSERT_TRUE(checker->LastError.has_value());
    EXPECT_EQ(checker->LastError->message,
              QStringLiteral("An exception of type NetworkException has occurred"));
    EXPECT_EQ(checker->LastError->className, QStringLiteral("NetworkException"));
    ASSERT_EQ(boxes->shown().size(), 2u);  // the plain box, then Try Again or Later
    EXPECT_EQ(boxes->shown()[0].text, QString());
    EXPECT_EQ(boxes->shown()[1].explanation, QString());
    EXPECT_EQ(env.linesStartingWith("UpdateChecker: AsyncHTTP_Error: NetworkException "), 1);
    EXPECT_EQ(completions, std::vector<qint64>{UpdateChecker::ErrorOccurred});
}

// Action stands for the Try Again button, where Later is Cancel. The text "[1]" is bad data
// because its element is not an object, so the question is asked at all.
TEST_F(Selection, TryAgainAnswersFalse) {
    boxes->queueAnswer(platform::Answer::Ok);
    boxes->queueAnswer(platform::Answer::Action);
    EXPECT_FALSE(process("[1]"));
}

TEST_F(Selection, DryRunCountsEveryEntryAsNewer) {
    // Both versions are below the running 1.2 and would normally be passed over. The minimum 0.1
    // would not make 0.2 required either, but in a dry run it does, and that one entry makes the
    // whole result required.
    checker->TestUpdate(
        QString::fromStdString(array({entry("0.1"), entry("0.2", R"("MinimumRequiredVersion":"0.1")")})));
    EXPECT_TRUE(checker->DryRun());
    EXPECT_EQ(checker->Result(), UpdateChecker::RequiredUpdateAvailable);
    EXPECT_EQ(env.window->versionsOffered(), (QStringList{"0.1", "0.2"}));
}

// The open window is noticed before the dry run begins, so DryRun() stays false and the result
// tells of the update already in progress, not of the entry in the text.
TEST_F(Selection, WithAWindowOpenTestUpdateProcessesNothing) {
    env.window->open = true;
    checker->TestUpdate(QString::fromStdString(array({entry("1.3")})));
    EXPECT_EQ(checker->Result(), UpdateChecker::UpdateAlreadyInProgress);
    EXPECT_FALSE(checker->DryRun());
}

}  // namespace
