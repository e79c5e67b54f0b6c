/*
 * Feeds whole release documents to UpdaterEngine::GotXML and checks what comes out: offers,
 * message boxes, log lines, the stored version and the Found flags. The running version is 1.0.0,
 * and every expectation about newer or older rests on that. Inputs come from item() and feed(), or
 * are written by hand where the document itself must be odd. The engine's state is static and the
 * recorders accumulate, so tests that loop over feeds clear the recorders they check before each
 * call. The limits on size and nesting are also checked directly on FeedDocument::parse.
 */
#include <gtest/gtest.h>

#include "FeedTestSupport.h"
#include "ScriptedResponder.h"
#include "feedupdater/FeedDocument.h"
#include "feedupdater/UpdaterEngine.h"

namespace {

using feedtest::feed;
using feedtest::item;
using feedupdater::UpdaterEngine;

const QString kCurrent = QStringLiteral("You have the current version of Quorvane.");
const QString kFailed =
    QStringLiteral("An error occurred in retrieving update information. Please try again later.");

// One feed together with all that GotXML should leave behind. An empty boxes list is a claim too:
// no message may appear.
struct WalkCase {
    const char* name;
    QByteArray feedText;
    bool manual;
    QString offered;  // display version offered; "" for none
    QStringList boxes;
    int logLines;
};

// engine is declared before boxes, so it is built first and destroyed last. Each test gets a new
// pair, but the cases inside one test share it.
class FeedWalk : public ::testing::Test {
protected:
    feedtest::EngineScope engine;
    testing_support::ScopedScriptedResponder boxes;
};

TEST_F(FeedWalk, TableOfFeeds) {
    // The running version is 1.0.0.
    ASSERT_EQ(UpdaterEngine::runningVersion(), QStringLiteral("1.0.0"));
    // With 0.9, 1.2 and 1.1 in the feed, 1.2 is offered because it is the first above 1.0.0,
    // although 1.1 is newer as well. Items without an enclosure add a log line and are passed
    // over; if nothing else is left, the result is the failure message. An enclosure whose version
    // reads as empty ends in the current-version message instead. Automatic runs stay silent about
    // an older version but still report a feed that can't be read.
    const WalkCase cases[] = {
        {"first newer in document order", feed(item("0.9") + item("1.2") + item("1.1")), true, "1.2", {}, 0},
        {"current then older", feed(item("1.0.0") + item("0.9")), true, "", {kCurrent}, 0},
        {"single older", feed(item("0.8")), true, "", {kCurrent}, 0},
        {"a fourth number is newer", feed(item("1.0.0.0")), true, "1.0.0.0", {}, 0},
        {"leading zero counts as older", feed(item("1.00.0")), true, "", {kCurrent}, 0},
        {"display version replaces the version",
         feed(item("2.1", "sparkle:shortVersionString=\"2.1 Beta\"")),
         true,
         "2.1 Beta",
         {},
         0},
        {"item without enclosure is skipped",
         feed("<item><title>broken</title></item>" + item("1.5")),
         true,
         "1.5",
         {},
         1},
        {"only items without enclosure", feed("<item/><item/>"), true, "", {kFailed}, 1},
        {"channel without items", feed(""), true, "", {kFailed}, 0},
        {"root other than rss",
         "<feed><channel>" + item("2.0").toUtf8() + "</channel></feed>",
         true,
         "",
         {kFailed},
         0},
        {"RSS in capitals", "<RSS><Channel>" + item("2.0").toUtf8() + "</Channel></RSS>", true, "2.0", {}, 0},
        {"another prefix reads empty versions",
         feed("<item><enclosure xmlns:s=\"u\" s:version=\"3.0\"/></item>"),
         true,
         "",
         {kCurrent},
         0},
        {"items below other rss and channel elements are found",
         "<rss><channel>" + item("0.5").toUtf8() + "</channel><channel>" + item("4.0").toUtf8() +
             "</channel></rss>",
         true,
         "4.0",
         {},
         0},
        {"nothing deeper than a direct child",
         feed("<group>" + item("9.0") + "</group>"),
         true,
         "",
         {kFailed},
         0},
        {"not well-formed, manual", "<rss><channel>", true, "", {kFailed}, 0},
        {"not well-formed, automatic", "<rss><channel>", false, "", {kFailed}, 0},
        {"older, automatic: nothing shown", feed(item("0.1")), false, "", {}, 0},
        {"empty body", "", true, "", {kFailed}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Offers, log lines and boxes of the previous case would otherwise be counted again. The
        // store is not cleared and keeps the last offered version, which is why it is compared
        // only when an offer is expected.
        engine.offers.clear();
        engine.log.clear();
        boxes->clear();
        // GotXML takes no mode argument, so the static flag has to be set first. It decides
        // between silence and the current-version box: 0.8 in manual mode shows the box, 0.1 in
        // automatic mode shows nothing.
        UpdaterEngine::Manually = c.manual;
        UpdaterEngine::GotXML(c.feedText);
        if (c.offered.isEmpty()) {
            EXPECT_TRUE(engine.offers.empty());
        } else {
            // The assertion must stop the test here, since indexing an empty vector below would be
            // undefined.
            ASSERT_EQ(engine.offers.size(), 1u);
            EXPECT_EQ(engine.offers[0].version, c.offered);
            // The stored value is the display version: for the item 2.1 shown as "2.1 Beta", "2.1
            // Beta" is saved.
            EXPECT_EQ(engine.store->lastUpdateVersion(), c.offered);
        }
        EXPECT_EQ(boxes->texts(), c.boxes);
        EXPECT_EQ(engine.log.size(), c.logLines) << engine.log.join('\n').toStdString();
        for (const QString& line : engine.log)
            EXPECT_TRUE(line.startsWith(QStringLiteral("Update exception: ")));
    }
}

// The flags are not exclusive: 1.0.0 sets the current one and 0.9 the older one in the same walk.
// They describe the latest feed only, so the second call has to clear both before 2.0 sets the
// newer one.
TEST_F(FeedWalk, FlagsOfCurrentAndOlder) {
    UpdaterEngine::Manually = false;
    UpdaterEngine::GotXML(feed(item("1.0.0") + item("0.9")));
    EXPECT_TRUE(UpdaterEngine::FoundCurrentVersion);
    EXPECT_TRUE(UpdaterEngine::FoundOlderVersion);
    EXPECT_FALSE(UpdaterEngine::FoundNewerVersion);
    UpdaterEngine::GotXML(feed(item("2.0")));
    EXPECT_FALSE(UpdaterEngine::FoundCurrentVersion);
    EXPECT_FALSE(UpdaterEngine::FoundOlderVersion);
    EXPECT_TRUE(UpdaterEngine::FoundNewerVersion);
}

// Attribute values reach the offer unchanged, including the upper case of the checksum. The
// application name comes from the configuration made by EngineScope, not from the feed.
TEST_F(FeedWalk, OfferCarriesTheEnclosureAsWritten) {
    UpdaterEngine::GotXML(
        feed(item("2.0",
                  "urlWin64=\"https://127.0.0.1/i.sh\" lengthWin64=\"250\" "
                  "MD5Win3264=\"ABCDEF0123\"",
                  "<sparkle:releaseNotesLink>https://127.0.0.1/notes</sparkle:releaseNotesLink>")));
    ASSERT_EQ(engine.offers.size(), 1u);
    const feedupdater::Offer& offer = engine.offers[0];
    EXPECT_EQ(offer.version, QStringLiteral("2.0"));
    EXPECT_EQ(offer.downloadAddress, QStringLiteral("https://127.0.0.1/i.sh"));
    EXPECT_EQ(offer.length, 250);
    EXPECT_EQ(offer.checksum, QStringLiteral("ABCDEF0123"));
    EXPECT_EQ(offer.notesAddress, QStringLiteral("https://127.0.0.1/notes"));
    EXPECT_EQ(offer.appname, QStringLiteral("Quorvane"));

    // Without a length attribute the offer is still made and carries length 0, a value that
    // announcedLengthValid rejects.
    engine.offers.clear();
    UpdaterEngine::GotXML(feed(item("2.0")));
    ASSERT_EQ(engine.offers.size(), 1u);
    EXPECT_EQ(engine.offers[0].length, 0);
}

// A link without a language beats one in a foreign language even when it comes later, and among
// foreign ones the first is the fallback. Only ordinary text counts: CDATA gives an empty address,
// a comment before the text is skipped, and spaces around it are kept.
TEST_F(FeedWalk, ReleaseNotesLinkByLanguage) {
    const struct {
        const char* name;
        QString links;
        QString chosen;
    } cases[] = {
        {"first without a language wins wherever it stands",
         "<releaseNotesLink xml:lang=\"de\">de</releaseNotesLink><releaseNotesLink>any</releaseNotesLink>"
         "<releaseNotesLink>later</releaseNotesLink>",
         "any"},
        {"first of other languages as fallback",
         "<releaseNotesLink xml:lang=\"de\">de</releaseNotesLink><releaseNotesLink "
         "xml:lang=\"fr\">fr</releaseNotesLink>",
         "de"},
        {"the program's language",
         "<releaseNotesLink xml:lang=\"de\">de</releaseNotesLink>"
         "<releaseNotesLink xml:lang=\"?\">mine</releaseNotesLink>",
         "mine"},
        {"namespaced link", "<sparkle:releaseNotesLink>ns</sparkle:releaseNotesLink>", "ns"},
        {"none", "", ""},
        {"CDATA only", "<releaseNotesLink><![CDATA[https://x]]></releaseNotesLink>", ""},
        {"text after a comment", "<releaseNotesLink><!-- c -->after</releaseNotesLink>", "after"},
        {"text is not trimmed", "<releaseNotesLink> spaced </releaseNotesLink>", " spaced "},
        {"entities are resolved", "<releaseNotesLink>a?x=1&amp;y=2</releaseNotesLink>", "a?x=1&y=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.offers.clear();
        UpdaterEngine::GotXML(feed(item("3.0", {}, c.links)));
        // Each row expects an offer, also those with an empty address: missing release notes do
        // not hold back an update.
        ASSERT_EQ(engine.offers.size(), 1u);
        EXPECT_EQ(engine.offers[0].notesAddress, c.chosen);
    }
}

// The first five feeds contain an item 2.0 that would be offered in a plain document, so the
// absence of an offer shows that the document as a whole was refused.
TEST_F(FeedWalk, HostileFeedsAreRefused) {
    // The entity c stands for 8 times b, b for 8 times a, and a for 10 letters, so the attribute
    // would grow to 640 characters. That is far below the size limit, which therefore plays no
    // part in the refusal.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><rss><channel>" +
        item("2.0", "urlWin64=\"&c;\"").toUtf8() + "</channel></rss>";
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"file:///etc/passwd\"><rss><channel>" +
        item("2.0").toUtf8() + "</channel></rss>";
    // There is no document type here, and XML predefines only amp, lt, gt, apos and quot, so this
    // reference can't be resolved.
    const QByteArray undeclaredEntity =
        "<rss><channel>" + item("2.0", "urlWin64=\"&nope;\"").toUtf8() + "</channel></rss>";
    // The 40 elements sit inside rss and channel, which makes 42 levels. All are closed again
    // before the item, so the item itself stands at its usual depth.
    QByteArray deep = "<rss><channel>";
    for (int i = 0; i < 40; ++i) deep += "<x>";
    for (int i = 0; i < 40; ++i) deep += "</x>";
    deep += item("2.0").toUtf8() + "</channel></rss>";
    // Spaces between elements keep the document well-formed. Inserting as many as the limit allows
    // puts the total over it by the length of the original feed.
    QByteArray oversized = feed(item("2.0"));
    oversized.insert(oversized.indexOf("<channel>"),
                     QByteArray(feedupdater::FeedDocument::kLargestFeedBytes, ' '));

    // The binary row passes its length of 8 explicitly because the text starts with a zero byte,
    // at which a plain C string would end.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"document type with entity expansion", laughs},
        {"external document type", external},
        {"undeclared entity", undeclaredEntity},
        {"nesting deeper than 32", deep},
        {"over 1 MiB", oversized},
        {"malformed", "<rss><channel><item></channel></rss>"},
        {"binary", QByteArray("\x00\xff\xfe<rss>", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.offers.clear();
        boxes->clear();
        // Automatic mode is the stricter setting for this check, as the failure box must appear
        // even when the user did not ask for an update.
        UpdaterEngine::Manually = false;
        UpdaterEngine::GotXML(c.text);
        EXPECT_TRUE(engine.offers.empty());
        EXPECT_EQ(boxes->texts(), QStringList{kFailed});
    }
}

TEST_F(FeedWalk, NestingLimitIsExactlyThirtyTwo) {
    // Builds depth elements inside one another with the root as level 1, so nested(32) has exactly
    // 32 levels.
    auto nested = [](int depth) {
        QByteArray text;
        for (int i = 0; i < depth; ++i) text += "<x>";
        for (int i = 0; i < depth; ++i) text += "</x>";
        return text;
    };
    EXPECT_TRUE(feedupdater::FeedDocument::parse(nested(32)).has_value());
    EXPECT_FALSE(feedupdater::FeedDocument::parse(nested(33)).has_value());
    QByteArray full = feed(item("2.0"));
    // Whitespace after the root element is legal XML, so the feed is padded to exactly the limit.
    // The same text with one more space must fail, which shows that the limit is inclusive.
    full += QByteArray(feedupdater::FeedDocument::kLargestFeedBytes - full.size(), ' ');
    EXPECT_TRUE(feedupdater::FeedDocument::parse(full).has_value());
    EXPECT_FALSE(feedupdater::FeedDocument::parse(full + ' ').has_value());
}

// Names match in any letter case while the values keep theirs. An empty language attribute counts
// as no language, so the second link wins over the German one.
TEST_F(FeedWalk, AttributeNamesAreReadInAnyLetterCase) {
    UpdaterEngine::GotXML(
        feed("<item><enclosure URLWIN64=\"https://127.0.0.1/i.sh\" LENGTHWIN64=\"250\" md5win3264=\"ab12\" "
             "Sparkle:Version=\"2.0\" SPARKLE:SHORTVERSIONSTRING=\"2.0 Final\"/>"
             "<releaseNotesLink XML:LANG=\"de\">https://127.0.0.1/de</releaseNotesLink>"
             "<releaseNotesLink Xml:Lang=\"\">https://127.0.0.1/any</releaseNotesLink></item>"));
    ASSERT_EQ(engine.offers.size(), 1u);
    const feedupdater::Offer& offer = engine.offers[0];
    EXPECT_EQ(offer.version, QStringLiteral("2.0 Final"));
    EXPECT_EQ(offer.downloadAddress, QStringLiteral("https://127.0.0.1/i.sh"));
    EXPECT_EQ(offer.length, 250);
    EXPECT_EQ(offer.checksum, QStringLiteral("ab12"));
    EXPECT_EQ(offer.notesAddress, QStringLiteral("https://127.0.0.1/any"));
}

// The items are counted during the walk and reported once, so the log does not grow with the feed.
// At 7 characters each, 30000 items take 210000 bytes and stay within the size limit.
TEST_F(FeedWalk, ItemsWithoutEnclosureAreCountedInOneLogLine) {
    QString items;
    for (int i = 0; i < 30000; ++i) items += QStringLiteral("<item/>");
    // The second pass appends a usable item, which must be offered without changing the logged
    // count: 30000, not 30001.
    for (const bool withOffer : {false, true}) {
        SCOPED_TRACE(withOffer ? "then an offer" : "nothing offered");
        engine.log.clear();
        engine.offers.clear();
        UpdaterEngine::GotXML(feed(items + (withOffer ? item("2.0") : QString())));
        EXPECT_EQ(engine.log, QStringList{QStringLiteral(
                                  "Update exception: 30000 items of the release feed have no enclosure.")});
        EXPECT_EQ(engine.offers.size(), withOffer ? 1u : 0u);
    }
}

}  // namespace
