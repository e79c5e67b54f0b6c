/*
 * Builds update entries and their per-platform binaries from short JSON texts or by setting
 * members, then checks what is read, which reason a refusal gives, what is derived from a version,
 * notes or a URL, and what is written back. An entry holds its binaries under member names such as
 * LinuxBinary64bit, and its own validity takes in theirs. No test here calls AllowFetches, so
 * notes that name an address are still shown as they were set. Tables of cases run as
 * parameterised tests, one per row.
 */
#include <gtest/gtest.h>

#include "kits/QStringPrinter.h"
#include "updater/BinaryInformation.h"
#include "updater/UpdateInformation.h"

namespace {

using Tarn::BinaryInformation;
using Tarn::JSONItem;
using Tarn::UpdateInformation;

JSONItem json(const char* text) { return JSONItem::parse(text); }

TEST(UpdateEntry, MinimalObjectHasTheDefaults) {
    UpdateInformation entry(json(R"({"Version":"1.2.3","AppName":"Quorvane","Security Token":"x"})"));
    EXPECT_EQ(entry.Version, QStringLiteral("1.2.3"));
    EXPECT_EQ(entry.AppName, QStringLiteral("Quorvane"));
    EXPECT_EQ(entry.ImageScale, 1);
    EXPECT_TRUE(entry.UseTransparency);
    EXPECT_FALSE(entry.RequiresPayment);
    EXPECT_TRUE(entry.Binaries().empty());
    // An entry without a binary gives a null pointer here rather than throwing, and still counts
    // as valid below, so callers have to check the pointer even for a valid entry.
    EXPECT_EQ(entry.PlatformBinarySameBitness(), nullptr);
    EXPECT_TRUE(entry.IsValid());
}

// A key in the wrong case or a value of the wrong type leaves that member at its default and does
// not throw. The members after it are still read: ImageScale becomes 2 although Version and
// AppName were passed over.
TEST(UpdateEntry, MembersMatchWithLetterCaseAndSkipObjects) {
    UpdateInformation entry(json(R"({"version":"9.9","AppName":{"a":1},"ImageScale":2,"RequiresPayment":"yes",
                                      "UseTransparency":false,"ImageURL":null})"));
    EXPECT_EQ(entry.Version, QString());
    EXPECT_EQ(entry.AppName, QString());
    EXPECT_EQ(entry.ImageScale, 2);
    EXPECT_FALSE(entry.RequiresPayment);  // a text does not fit a Boolean
    EXPECT_FALSE(entry.UseTransparency);
}

struct StageCase {
    const char* version;
    qint64 stage;
};
class StageCodes : public ::testing::TestWithParam<StageCase> {};
// The letter d gives 0, a gives 1 and b gives 2, in either case, as "1.2B4" shows. A version
// without such a letter gives 3, and the bracketed number in "1.3.4 (232)" does not change that.
TEST_P(StageCodes, FollowTheStageLetter) {
    UpdateInformation entry;
    entry.Version = QString::fromUtf8(GetParam().version);
    EXPECT_EQ(entry.StageCode(), GetParam().stage);
}
INSTANTIATE_TEST_SUITE_P(Table, StageCodes,
                         ::testing::Values(StageCase{"1.2.3", 3}, StageCase{"1.2d1", 0},
                                           StageCase{"2.0a3", 1}, StageCase{"1.2B4", 2},
                                           StageCase{"1.3.4 (232)", 3}));

struct ValidityCase {
    const char* object;
    const char* reason;  // empty: valid
};
class EntryValidity : public ::testing::TestWithParam<ValidityCase> {};
// The order of the checks is part of the contract: version form, then app name, then the binaries.
// The row with both "1.2 b4" and a blank name has to report the version.
TEST_P(EntryValidity, GivesTheFirstFailure) {
    UpdateInformation entry(json(GetParam().object));
    const QString reason = QString::fromUtf8(GetParam().reason);
    // IsValid and InvalidReason have to agree: an entry is valid exactly when its reason is empty.
    EXPECT_EQ(entry.IsValid(), reason.isEmpty());
    EXPECT_EQ(entry.InvalidReason(), reason);
}
const char* const kForms =
    "Version must be in one of these forms: 1, 1.2, 1.2.3, 1.2d4, 1.2a4, 1.2b4, 1.2.4b4, 1.3.4 (232), etc.";
// Four number parts and a space before the stage letter are both refused. A binary's own reason is
// passed on behind the name of its platform, and Windows and Linux binaries are judged alike in
// one run, whatever the platform. The last row is valid without an ExecutableName, because a
// MacBinary needs none.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryValidity,
    ::testing::Values(
        ValidityCase{R"({"Version":"1.2.3.4","AppName":"A"})", kForms},
        ValidityCase{R"({"Version":"1.2 b4","AppName":"A"})", kForms},
        ValidityCase{R"({"Version":"1.2 b4","AppName":"  "})", kForms},
        ValidityCase{R"({"Version":"1.2.3","AppName":"  "})", "Missing app name"},
        ValidityCase{R"({"Version":"1.2.3","AppName":"../x"})", "App name is not a plain folder name"},
        ValidityCase{R"({"Version":"1.2.3","AppName":".."})", "App name is not a plain folder name"},
        ValidityCase{
            R"({"Version":"1.2.3","AppName":"A","WindowsBinary64bit":{"URL":"u","ExecutableName":"e"}})",
            "Windows Binary information is not valid: Missing Hash"},
        ValidityCase{R"({"Version":"1.2.3","AppName":"A","LinuxBinary64bit":{"URL":"u","Hash":"h"}})",
                     "Linux Binary information is not valid: Missing Executable Name"},
        ValidityCase{R"({"Version":"1.2.3","AppName":"A","LinuxBinary64bit":{"URL":"u","Hash":"h",
                         "ExecutableName":"bin/quorvane"}})",
                     "Linux Binary information is not valid: Executable Name is not a plain file name"},
        ValidityCase{R"({"Version":"1.2.3","AppName":"A","MacBinary":{"URL":"u","Hash":"h"}})", ""}));

// Unlike a mistyped plain member, which is skipped, a binary member that is present has to be an
// object. Text and null both make the constructor throw.
TEST(UpdateEntry, BinaryMemberThatIsNoObjectRefusesTheEntry) {
    EXPECT_ANY_THROW(UpdateInformation(json(R"({"Version":"1","LinuxBinary64bit":"x"})")));
    EXPECT_ANY_THROW(UpdateInformation(json(R"({"Version":"1","LinuxBinary64bit":null})")));
}

// The expected values are those of a 64-bit Linux run. With both Linux binaries on offer each
// lookup picks the 64-bit one; with only the 32-bit one, the same-bitness lookup gives null and
// the other falls back to it.
TEST(UpdateEntry, PlatformBinariesBySameBitnessAndAny) {
    UpdateInformation both(json(R"({"LinuxBinary":{"URL":"32"},"LinuxBinary64bit":{"URL":"64"},
                                     "WindowsBinary64bit":{"URL":"w"}})"));
    ASSERT_NE(both.PlatformBinarySameBitness(), nullptr);
    EXPECT_EQ(both.PlatformBinarySameBitness()->URL, QStringLiteral("64"));
    EXPECT_EQ(both.PlatformBinaryAny()->URL, QStringLiteral("64"));
    UpdateInformation only32(json(R"({"LinuxBinary":{"URL":"32"}})"));
    EXPECT_EQ(only32.PlatformBinarySameBitness(), nullptr);
    EXPECT_EQ(only32.PlatformBinaryAny()->URL, QStringLiteral("32"));
}

// The raw string hands \n to the JSON parser as an escape, so the notes are a space, a line feed
// and a space. The output is compared as one text, which fixes the member order too: plain members
// first, then the binary. The Security Token read in is not written, and neither is the empty
// ExecutableName.
TEST(UpdateEntry, BlankNotesBecomeTheDefaultNotesAndAreWrittenBack) {
    UpdateInformation entry(json(R"({"Version":"1.2","AppName":"A","ReleaseNotes":" \n ","Security Token":"t",
                                      "LinuxBinary64bit":{"URL":"u","Hash":"h","ExecutableName":""}})"));
    EXPECT_EQ(entry.ReleaseNotes(), QStringLiteral("<b>NO UPDATE INFORMATION</b>"));
    EXPECT_EQ(entry.ReleaseNotesAddress(), QString());
    const std::string written = entry.ConvertToJSON().dump();
    EXPECT_EQ(
        written,
        R"({"AppName":"A","ImageScale":1,"ImageURL":"","MinimumRequiredVersion":"",)"
        R"("ReleaseNotes":"<b>NO UPDATE INFORMATION</b>","RequiresPayment":false,"UseTransparency":true,)"
        R"("Version":"1.2","LinuxBinary64bit":{"Hash":"h","URL":"u"}})");
}

struct NotesCase {
    const char* notes;
    const char* address;
};
class NotesAddresses : public ::testing::TestWithParam<NotesCase> {};
TEST_P(NotesAddresses, AreFoundOnTheFirstLineOnly) {
    UpdateInformation entry;
    entry.SetReleaseNotes(QString::fromUtf8(GetParam().notes));
    EXPECT_EQ(entry.ReleaseNotesAddress(), QString::fromUtf8(GetParam().address));
    EXPECT_EQ(entry.DisplayReleaseNotes(), QString::fromUtf8(GetParam().notes));
}
INSTANTIATE_TEST_SUITE_P(Table, NotesAddresses,
                         ::testing::Values(NotesCase{"https://h/n.html\n<p>fallback</p>", "https://h/n.html"},
                                           NotesCase{"  HTTPS://h/n.html  \r\n<p>x</p>", "HTTPS://h/n.html"},
                                           NotesCase{"<!-- https://h/n.html --><p>x</p>", "https://h/n.html"},
                                           NotesCase{"https://h/n.html", ""},
                                           NotesCase{"\thttps://h/n\nx", ""},
                                           NotesCase{"\nhttps://h/n\nx", ""}, NotesCase{"<p>plain</p>", ""}));

struct FileNameCase {
    const char* url;
    const char* fileName;
};
class BinaryFileNames : public ::testing::TestWithParam<FileNameCase> {};
// The last path segment is percent-decoded before it is judged, so "App%201.2.zip" becomes "App
// 1.2.zip", while "a%2Fb.zip" is found to hold a separator and becomes "update.zip". The same
// fallback replaces an empty segment, "..", a backslash and a null character, which keeps the
// result a single name in one folder. Only an empty URL gives an empty name.
TEST_P(BinaryFileNames, AreOnePlainName) {
    BinaryInformation binary(true);
    binary.URL = QString::fromUtf8(GetParam().url);
    EXPECT_EQ(binary.FileName(), QString::fromUtf8(GetParam().fileName));
}
INSTANTIATE_TEST_SUITE_P(Table, BinaryFileNames,
                         ::testing::Values(FileNameCase{"", ""},
                                           FileNameCase{"https://h/downloads/App%201.2.zip", "App 1.2.zip"},
                                           FileNameCase{"https://h/get?file=a.zip", "get?file=a.zip"},
                                           FileNameCase{"a.zip", "a.zip"},
                                           FileNameCase{"https://h/d/", "update.zip"},
                                           FileNameCase{"https://h/d/..", "update.zip"},
                                           FileNameCase{"https://h/d/%2E%2E", "update.zip"},
                                           FileNameCase{"https://h/d/a%2Fb.zip", "update.zip"},
                                           FileNameCase{"https://h/d/a%5Cb.zip", "update.zip"},
                                           FileNameCase{"https://h/d/a%00.zip", "update.zip"}));

// The first constructor argument says whether an executable name is required. blankHash lacks both
// a hash and that name and reports the hash, so the hash is checked first. ToJSON leaves an empty
// ExecutableName out, whereas ConvertToJSON writes it as an empty text.
TEST(BinaryEntry, ValidityAndWriters) {
    BinaryInformation mac(false, json(R"({"URL":"u","Hash":"h"})"));
    EXPECT_TRUE(mac.IsValid());
    BinaryInformation linux(true, json(R"({"URL":"u","Hash":"h"})"));
    EXPECT_FALSE(linux.IsValid());
    EXPECT_EQ(linux.InvalidReason(), QStringLiteral("Missing Executable Name"));
    BinaryInformation blankHash(true, json(R"({"URL":"","Hash":" "})"));
    EXPECT_FALSE(blankHash.IsValid());
    EXPECT_EQ(blankHash.InvalidReason(), QStringLiteral("Missing Hash"));
    EXPECT_EQ(linux.ToJSON().dump(), R"({"Hash":"h","URL":"u"})");
    EXPECT_EQ(linux.ConvertToJSON().dump(), R"({"ExecutableName":"","Hash":"h","URL":"u"})");
}

// The refused values are empty, 31 digits, 33 digits, and 32 characters that start with a g.
// Capitals and small letters may be mixed.
TEST(BinaryEntry, HashMustBeThirtyTwoHexDigits) {
    BinaryInformation binary(true);
    for (const char* hash : {"", "d41d8cd98f00b204e9800998ecf8427", "d41d8cd98f00b204e9800998ecf8427e0",
                             "g41d8cd98f00b204e9800998ecf8427e"}) {
        binary.Hash = QString::fromUtf8(hash);
        EXPECT_FALSE(binary.HasWellFormedHash()) << hash;
    }
    binary.Hash = QStringLiteral("D41D8CD98F00B204E9800998ECF8427e");
    EXPECT_TRUE(binary.HasWellFormedHash());
}

// FetchBinary adds a binary when the name is new and gives the same one back afterwards; the name
// also settles whether an executable name is required. SetByName turns the text "YES" into true,
// although the JSON reader skips a text given for a Boolean. An unknown name throws.
TEST(UpdateEntry, FetchRemoveAndByName) {
    UpdateInformation entry;
    auto linux = entry.FetchBinary(QStringLiteral("LinuxBinary"));
    EXPECT_TRUE(linux->IsExecutableNameRequired());
    EXPECT_EQ(entry.FetchBinary(QStringLiteral("LinuxBinary")), linux);
    EXPECT_FALSE(entry.FetchBinary(QStringLiteral("MacBinary"))->IsExecutableNameRequired());
    entry.RemoveBinary(QStringLiteral("MacBinary"));
    EXPECT_EQ(entry.Binaries().count(QStringLiteral("MacBinary")), 0u);
    entry.SetByName(QStringLiteral("RequiresPayment"), QStringLiteral("YES"));
    EXPECT_TRUE(entry.RequiresPayment);
    entry.SetByName(QStringLiteral("Version"), QStringLiteral("2.0"));
    EXPECT_EQ(entry.GetByName(QStringLiteral("Version")).toString(), QStringLiteral("2.0"));
    EXPECT_ANY_THROW(entry.GetByName(QStringLiteral("Nope")));
}

}  // namespace
