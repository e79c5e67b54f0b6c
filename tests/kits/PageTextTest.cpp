// The one decoding step of fetched pages: which encoding wins, and the text
// each makes.
#include <gtest/gtest.h>

#include <QStringEncoder>
#include <string>

#include "kits/PageText.h"
#include "kits/QStringPrinter.h"

namespace {

// The character that decoding puts in place of bytes it cannot read.
constexpr QChar kReplacement(0xFFFD);

// "Чай" in windows-1251, "茶" in Shift_JIS, "Қымыз" in PT154 (which Qt has
// no decoder for).
const std::string kCyrillicTea = "\xD7\xE0\xE9";
// Neither this nor the other two legacy texts is valid UTF-8, so decoding them with the wrong
// choice cannot give the expected word by accident.
const std::string kJapaneseTea = "\x92\x83";
const std::string kKazakhKumis = "\x8D\xFB\xEC\xFB\xE7";

// One page and what must come of it. The page parts are byte strings, since they may hold bytes
// that are not UTF-8, while text is always written in UTF-8. The part before the paragraph has to
// read the same in UTF-8 as in the chosen encoding, because the expected page is made from it by
// fromUtf8.
struct Case {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    std::string before;  // the page up to its paragraph
    std::string paragraph;
    const char* contentType;
    const char* encoding;  // the one chosen
    const char* text;      // the paragraph as it reads
};

// Keeps the raw page bytes out of the test output; without it the framework would dump the
// parameter.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class PageEncodings : public ::testing::TestWithParam<Case> {};

TEST_P(PageEncodings, DecideTheEncodingAsBrowsersDo) {
    const Case& c = GetParam();
    const QByteArray page = QByteArray::fromStdString(c.before + "<p>" + c.paragraph + "</p>");
    const QString contentType = QString::fromLatin1(c.contentType);
    // The chosen name is expected in lower case, however the page or the header spelled it.
    EXPECT_EQ(kits::pageEncoding(page, contentType), QByteArray(c.encoding));
    const QString text = kits::decodePage(page, contentType);
    // Compares the whole page, so the markup has to survive too. fromUtf8 drops a leading byte
    // order mark, so the decoded page must come without one as well.
    EXPECT_EQ(text, QString::fromUtf8(c.before + "<p>" + c.text + "</p>"));
}

// Used to push a declaration across the 1024-byte boundary. The meta tag used there has 29
// characters: after 990 spaces it ends at 1019 and counts, after 1000 it ends at 1029 and does
// not.
std::string spaces(int count) { return std::string(size_t(count), ' '); }

const std::string kPragma1251 =
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";

// The rows settle the order of precedence: byte order mark, then header, then the first usable
// meta, then UTF-8. Where a declaration must be ignored, the paragraph is UTF-8, so obeying it
// would garble the text. In the Latin-1 row, 0x93 and 0x94 are curly quotes in windows-1252 but
// control characters in real ISO-8859-1. The last row spells b as \x62 because a plain b after
// \xFF would be taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, PageEncodings,
    ::testing::Values(
        Case{"NothingSaidIsUtf8", "<html>", "Чай", "", "utf-8", "Чай"},
        Case{"NothingSaidOnLegacyBytesIsUtf8", "<html>", kCyrillicTea, "", "utf-8", "\uFFFD\uFFFD\uFFFD"},
        Case{"MetaCharsetDoubleQuoted", "<meta charset=\"windows-1251\">", kCyrillicTea, "", "windows-1251",
             "Чай"},
        Case{"MetaCharsetSingleQuotedUpperCase", "<META CHARSET='Windows-1251'>", kCyrillicTea, "",
             "windows-1251", "Чай"},
        Case{"MetaCharsetBareWithSpaces", "<meta charset = windows-1251 >", kCyrillicTea, "", "windows-1251",
             "Чай"},
        Case{"MetaCharsetAfterOtherAttributes", "<meta name=x data-y='a>b' charset=\"shift_jis\"/>",
             kJapaneseTea, "", "shift_jis", "茶"},
        Case{"HttpEquiv", kPragma1251, kCyrillicTea, "", "windows-1251", "Чай"},
        Case{"HttpEquivUpperCaseBareQuotedCharset",
             "<META HTTP-EQUIV=content-type CONTENT='text/html;charset=\"Shift_JIS\"'>", kJapaneseTea, "",
             "shift_jis", "茶"},
        Case{"HttpEquivAfterContent",
             "<meta content=\"text/html; charset=shift_jis\" http-equiv=\"Content-Type\">", kJapaneseTea, "",
             "shift_jis", "茶"},
        Case{"ContentWithoutHttpEquivIsNoDeclaration", "<meta content=\"text/html; charset=windows-1251\">",
             "Чай", "", "utf-8", "Чай"},
        Case{"RefreshIsNoDeclaration", "<meta http-equiv=refresh content=\"5; charset=windows-1251\">", "Чай",
             "", "utf-8", "Чай"},
        Case{"MetaInACommentIsNoDeclaration", "<!-- a > b <meta charset=\"windows-1251\"> -->", "Чай", "",
             "utf-8", "Чай"},
        Case{"MetaInAnAttributeIsNoDeclaration", "<div title='<meta charset=\"windows-1251\">'>", "Чай", "",
             "utf-8", "Чай"},
        Case{"MetaAfterACommentAndADoctype", "<!DOCTYPE html><!--> x --><meta charset=windows-1251>",
             kCyrillicTea, "", "windows-1251", "Чай"},
        Case{"MetaEndingPastTheFirst1024BytesIsNotRead", spaces(1000) + "<meta charset=\"windows-1251\">",
             "Чай", "", "utf-8", "Чай"},
        Case{"MetaWithinTheFirst1024BytesIsRead", spaces(990) + "<meta charset=\"windows-1251\">",
             kCyrillicTea, "", "windows-1251", "Чай"},
        Case{"UnknownMetaIsPassedOver", "<meta charset=\"x-no-such\"><meta charset=\"windows-1251\">",
             kCyrillicTea, "", "windows-1251", "Чай"},
        Case{"UnknownNameIsUtf8", "<meta charset=\"x-no-such\">", "Чай", "", "utf-8", "Чай"},
        Case{"ConverterOptionsAreNoName", "<meta charset=\"windows-1251//IGNORE\">", "Чай", "", "utf-8",
             "Чай"},
        Case{"MetaUtf16IsUtf8", "<meta charset=\"utf-16\">", "Чай", "", "utf-8", "Чай"},
        Case{"Latin1IsWindows1252", "<meta charset=\"ISO-8859-1\">", "\x93ok\x94", "", "windows-1252",
             "\u201Cok\u201D"},
        Case{"HeaderAlone", "<html>", kCyrillicTea, "text/html; charset=windows-1251", "windows-1251", "Чай"},
        Case{"HeaderQuoted", "<html>", kJapaneseTea, "text/html;charset=\"Shift_JIS\"", "shift_jis", "茶"},
        Case{"HeaderBeforeMeta", "<meta charset=\"windows-1251\">", kJapaneseTea,
             "text/html; charset=shift_jis", "shift_jis", "茶"},
        Case{"HeaderWithoutCharsetLeavesMeta", kPragma1251, kCyrillicTea, "text/html", "windows-1251", "Чай"},
        Case{"UnknownHeaderLeavesMeta", kPragma1251, kCyrillicTea, "text/html; charset=x-no-such",
             "windows-1251", "Чай"},
        Case{"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF<html>", "Чай", "text/html; charset=windows-1251",
             "utf-8", "Чай"},
        Case{"ByteOrderMarkBeforeMeta", "\xEF\xBB\xBF<meta charset=\"windows-1251\">", "Чай", "", "utf-8",
             "Чай"},
        Case{"NameOnlyTheSystemKnows", "<meta charset=\"PT154\">", kKazakhKumis, "", "pt154", "Қымыз"},
        Case{"SystemDecoderMarksBadBytes", "<html>", "a\xFF\x62\xA4", "text/html; charset=EUC-JISX0213",
             "euc-jisx0213", "a\uFFFDb\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageText, Utf16ByteOrderMarksBeatEveryDeclaration) {
    const QString page = QStringLiteral("<meta charset=\"windows-1251\"><p>Чай</p>");
    for (const char* encoding : {"UTF-16LE", "UTF-16BE"}) {
        // WriteBom puts the mark in front of the text. It is the one correct hint here, as the
        // meta inside the page and the header passed below name two other encodings.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(page);
        EXPECT_EQ(kits::pageEncoding(bytes, QStringLiteral("text/html; charset=shift_jis")),
                  QByteArray(encoding).toLower());
        // The mark itself must not turn up as a character at the start of the text.
        EXPECT_EQ(kits::decodePage(bytes), page) << encoding;
    }
}

TEST(PageText, Utf8DecodesExactlyAsBefore) {
    // Overlong, cut and stray bytes among good text: what fromUtf8 makes of them stays.
    const QByteArray page("<p>\xC0\xAF \xE2\x82 caf\xC3\xA9 \xF0\x9F\x98\x80 \x80</p>");
    EXPECT_EQ(kits::decodePage(page), QString::fromUtf8(page));
    // UTF8 without the hyphen is also a name for UTF-8, so declaring it must change nothing, not
    // even how the bad bytes come out.
    EXPECT_EQ(kits::decodePage(page, QStringLiteral("text/html; charset=UTF8")), QString::fromUtf8(page));
    // Makes sure the sample really holds bytes that cannot be decoded; otherwise the comparisons
    // above would show nothing about them.
    EXPECT_TRUE(kits::decodePage(page).contains(kReplacement));
}

}  // namespace
