/*
 * Follows an update packet through its stages: the split into first line and body, the decoding of
 * hex digits, and the check of the signature over the body. Packets come from sign(), which uses a
 * key pair made during the run, and tests then alter them as byte strings before CheckPacket sees
 * them. Since no key is fixed, the tests compare verdicts and bodies, not signature bytes.
 */
#include <gtest/gtest.h>

#include "UpdateSigning.h"
#include "kits/QStringPrinter.h"
#include "updater/UpdatePacket.h"

namespace {

using Tarn::CheckPacket;
using Tarn::PacketCheck;

// The pair is made on the first call and kept until the process ends, so what sign() produces
// matches publicKey() in every test.
const updatesign::KeyPair& keys() {
    static const updatesign::KeyPair pair = updatesign::generateKeyPair();
    return pair;
}

QByteArray sign(const std::string& body) {
    return QByteArray::fromStdString(updatesign::signPacket(body, keys().privateKeyPem));
}

QString publicKey() { return QString::fromStdString(keys().publicKeyHex); }

// The fields are C strings, so a packet in this table cannot contain a zero byte.
struct SplitCase {
    const char* packet;
    const char* firstLine;
    const char* body;
};
class PacketSplit : public ::testing::TestWithParam<SplitCase> {};
// A line feed, a carriage return or the two together in that order count as one break, and
// whatever follows it is the body, unchanged. "\n\r" is two breaks, so the "\r" stays in the body.
TEST_P(PacketSplit, TakesTheFirstLineBreakOnly) {
    const Tarn::PacketParts parts = Tarn::SeparatePacket(QByteArray(GetParam().packet));
    EXPECT_EQ(parts.firstLine, QByteArray(GetParam().firstLine));
    EXPECT_EQ(parts.body, QByteArray(GetParam().body));
}
INSTANTIATE_TEST_SUITE_P(
    Table, PacketSplit,
    ::testing::Values(SplitCase{"TARN AB\n[1]", "TARN AB", "[1]"},
                      SplitCase{"TARN AB\r\n[1]\r\n", "TARN AB", "[1]\r\n"},
                      SplitCase{"TARN AB\r[1]", "TARN AB", "[1]"},
                      SplitCase{"TARN AB\n\n[1]", "TARN AB", "\n[1]"},
                      SplitCase{"TARN AB\r\n\r\n[1]", "TARN AB", "\r\n[1]"},
                      SplitCase{"TARN AB\n\r[1]", "TARN AB", "\r[1]"}, SplitCase{"TARN AB", "TARN AB", ""},
                      // Other breaks a pattern's \R would take stay in the line.
                      SplitCase{"TARN AB\x0b[1]\n[2]", "TARN AB\x0b[1]", "[2]"},
                      SplitCase{"TARN AB\xc2\x85[1]\n[2]", "TARN AB\xc2\x85[1]", "[2]"}));

struct HexCase {
    const char* hex;
    bool valid;
};
class HexDecoding : public ::testing::TestWithParam<HexCase> {};
// Empty text is valid and decodes to no bytes. A sign or a trailing blank, which a lenient number
// parser might take, makes the text invalid.
TEST_P(HexDecoding, TakesOnlyEvenRunsOfHexDigits) {
    EXPECT_EQ(Tarn::DecodeHex(QByteArrayView(GetParam().hex)).has_value(), GetParam().valid)
        << GetParam().hex;
}
INSTANTIATE_TEST_SUITE_P(Table, HexDecoding,
                         ::testing::Values(HexCase{"", true}, HexCase{"00ff", true}, HexCase{"AbCd", true},
                                           HexCase{"abc", false}, HexCase{"0g", false}, HexCase{"0 ", false},
                                           HexCase{"-1", false}));

TEST(Packet, SignedBodyVerifiesAndIsWhatIsRead) {
    const auto verdict = CheckPacket(sign("[1]\n"), publicKey());
    EXPECT_EQ(verdict.check, PacketCheck::Verified);
    EXPECT_EQ(verdict.body, QByteArray("[1]\n"));
}

struct LineEndCase {
    const char* signedBody;
    const char* receivedBody;
};
class LineEndForms : public ::testing::TestWithParam<LineEndCase> {};
// The signature was made over one form of the body and arrives with another, for example signed
// with "\n" and received with "\r\n". The last row even mixes "\r" and "\r\n" in the received
// text. The first line is split off and given a new break so that only the received body follows
// it.
TEST_P(LineEndForms, VerifyWhateverLineEndsArrive) {
    const QByteArray packet = sign(GetParam().signedBody);
    const QByteArray firstLine = Tarn::SeparatePacket(packet).firstLine;
    const auto verdict = CheckPacket(firstLine + "\r\n" + GetParam().receivedBody, publicKey());
    ASSERT_EQ(verdict.check, PacketCheck::Verified);
    // What is read is the body as it arrived, not the form that matched.
    EXPECT_EQ(verdict.body, QByteArray(GetParam().receivedBody));
}
INSTANTIATE_TEST_SUITE_P(Table, LineEndForms,
                         ::testing::Values(LineEndCase{"[1,\n2]\n", "[1,\r\n2]\r\n"},
                                           LineEndCase{"[1,\r2]\r", "[1,\n2]\r\n"},
                                           LineEndCase{"[1,\r\n2]\r\n", "[1,\n2]\r"},
                                           LineEndCase{"[1,\n2,\n3]", "[1,\r2,\r\n3]"}));

// make gets a well signed packet for "[1]" and returns the altered one. check names the stage that
// has to refuse it: no data, the marker or the signature.
struct RefusalCase {
    const char* name;
    std::function<QByteArray(const QByteArray& good)> make;
    PacketCheck check;
};
class PacketRefusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(PacketRefusals, FailClosed) {
    EXPECT_EQ(CheckPacket(GetParam().make(sign("[1]")), publicKey()).check, GetParam().check);
}
// Skips the five characters of "TARN " and leaves the hex signature. The lambdas in the table
// below can use it without a capture because it lives at namespace scope.
const auto kSignature = [](const QByteArray& good) { return Tarn::SeparatePacket(good).firstLine.mid(5); };
// TamperedBody turns "[1]" into "[12]" under the old signature. OddHex adds one digit, and
// NoHexDigit replaces the first digit with "x". NoLineBreak leaves an empty body, which the
// signature over "[1]" does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, PacketRefusals,
    ::testing::Values(
        RefusalCase{"Empty", [](const QByteArray&) { return QByteArray(); }, PacketCheck::NoData},
        RefusalCase{"SmallMarker", [](const QByteArray& g) { return "tarn " + g.mid(5); },
                    PacketCheck::BadMarker},
        RefusalCase{"NoBlank", [](const QByteArray& g) { return "TARN" + g.mid(5); }, PacketCheck::BadMarker},
        RefusalCase{"BlankFirst", [](const QByteArray& g) { return " " + g; }, PacketCheck::BadMarker},
        RefusalCase{"ShortLine", [](const QByteArray&) { return QByteArray("TAR\n[1]"); },
                    PacketCheck::BadMarker},
        RefusalCase{"TamperedBody", [](const QByteArray& g) { return g.left(g.size() - 1) + "2]"; },
                    PacketCheck::BadSignature},
        RefusalCase{"OddHex", [](const QByteArray& g) { return "TARN " + kSignature(g) + "0\n[1]"; },
                    PacketCheck::BadSignature},
        RefusalCase{"NoHexDigit",
                    [](const QByteArray& g) { return "TARN " + kSignature(g).replace(0, 1, "x") + "\n[1]"; },
                    PacketCheck::BadSignature},
        RefusalCase{"NoSignature", [](const QByteArray&) { return QByteArray("TARN \n[1]"); },
                    PacketCheck::BadSignature},
        RefusalCase{"NoLineBreak", [](const QByteArray& g) { return Tarn::SeparatePacket(g).firstLine; },
                    PacketCheck::BadSignature}),
    [](const auto& info) { return std::string(info.param.name); });

// More than one blank may follow the marker, and blanks or tabs may trail the signature, without
// becoming part of the hex text.
TEST(Packet, BlanksAroundTheSignatureAreAccepted) {
    const QByteArray good = sign("[1]");
    EXPECT_EQ(CheckPacket("TARN   " + kSignature(good) + " \t\n[1]", publicKey()).check,
              PacketCheck::Verified);
}

// Unlike the NoLineBreak row above, this signature was made over the empty body, so a packet of
// one line is valid.
TEST(Packet, NoLineBreakVerifiesAgainstTheEmptyBody) {
    const QByteArray packet = Tarn::SeparatePacket(sign("")).firstLine;
    EXPECT_EQ(CheckPacket(packet, publicKey()).check, PacketCheck::Verified);
}

TEST(Packet, AForeignOrUnreadableKeyVerifiesNothing) {
    const QByteArray packet = sign("[1]");
    const QString foreign = QString::fromStdString(updatesign::generateKeyPair().publicKeyHex);
    // Besides a whole key from another pair, the list holds an empty key, a single byte, a key cut
    // short, one with an extra byte and one with an odd number of digits. All end as BadSignature,
    // so a bad key has no verdict of its own.
    for (const QString& key : {foreign, QString(), QStringLiteral("30"), publicKey().left(100),
                               publicKey() + "00", publicKey() + "0"}) {
        EXPECT_EQ(CheckPacket(packet, key).check, PacketCheck::BadSignature) << key.left(40);
    }
    // Lower-case hex of the right key is the same key.
    EXPECT_EQ(CheckPacket(packet, publicKey().toLower()).check, PacketCheck::Verified);
}

}  // namespace
