/*
 * Runs the update check from the connection probe to the offer. SearchUpdate() probes, then
 * fetches the feed; the driver reports to CURLSearchUpdateFinished(), which passes a good reply to
 * GotXML(). That walks document, rss, channel and item until walkItem() offers a newer version or
 * the items run out. The steps are separated by the event loop, so what they share lives in static
 * members and in seams(): who asked, what the walk found, the configuration and the replaceable
 * parts. Apart from the name lookup, the work belongs on the main thread.
 */
#include "feedupdater/UpdaterEngine.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/AppSettings.h"
#include "feedupdater/FeedDocument.h"
#include "feedupdater/Installer.h"
#include "feedupdater/LastUpdateVersion.h"
#include "feedupdater/Transcript.h"
#include "feedupdater/TransferDriver.h"
#include "feedupdater/VersionRule.h"
#include "platform/AppLog.h"
#include "platform/BackgroundResult.h"
#include "platform/BackgroundWork.h"
#include "platform/Dialogs.h"
#include "platform/LocalText.h"

namespace feedupdater {
namespace {

// All replaceable parts and lazily made state in one object, so that reset() can drop them
// together. An empty member means the built-in choice is used or made on demand.
struct Seams {
    UpdaterEngine::OfferWindow offerWindow;
    std::shared_ptr<LastUpdateVersionStore> prefStore;
    std::function<ProxySetting()> proxySource;
    std::function<bool(const QString&)> nameLookup;
    QString transcriptFolder;
    std::optional<FeedSettings> configuration;
    std::vector<platform::BackgroundWork::Handle> probes;
};

Seams& seams() {
    static Seams instance;
    return instance;
}

// The store a test installed, else the desktop's, made on first use.
LastUpdateVersionStore& prefStore() {
    auto& store = seams().prefStore;
    if (!store) store = std::make_shared<IniPrefStore>();
    return *store;
}

// Blocks until the name service answers, which is why probeConnection() runs it in the background.
// Only success matters; the addresses are freed unread. An empty host counts as offline without a
// lookup.
bool lookUpName(const QString& host) {
    if (host.isEmpty()) return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return found != nullptr;
}

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Items of the feed being evaluated that had no enclosure: told in one log
// line when the walk ends, however many there are.
int& itemsWithoutEnclosure() {
    static int count = 0;
    return count;
}

void logItemsWithoutEnclosure() {
    // Reading also clears the count. walkItem() calls this before an offer and GotXML() after the
    // walk, and the second call then finds 0 and logs nothing.
    const int count = std::exchange(itemsWithoutEnclosure(), 0);
    if (count == 1)
        platform::AppLog::app(
            QStringLiteral("Update exception: An item of the release feed has no enclosure."));
    else if (count > 1)
        platform::AppLog::app(
            QStringLiteral("Update exception: %1 items of the release feed have no enclosure.").arg(count));
}

QString text(const char* name, const char* defaultText) {
    return platform::LocalText::get(QStringLiteral("UpdaterEngine.") + QLatin1String(name),
                                    QString::fromUtf8(defaultText));
}

}  // namespace

// The environment is read once, on first use, and the result stays until reset(). The reference is
// writable, so a change through it affects later checks.
FeedSettings& UpdaterEngine::configuration() {
    auto& configuration = seams().configuration;
    if (!configuration) configuration = FeedSettings::fromEnvironment();
    return *configuration;
}

QString UpdaterEngine::kFailedToFindUpdate() {
    return text("kFailedToFindUpdate",
                "An error occurred in retrieving update information. Please try again later.");
}
// Not a message: FindDescriptionURL() compares this with the xml:lang of a release notes link.
QString UpdaterEngine::kLanguage() { return text("kLanguage", "?"); }
QString UpdaterEngine::kNoInternetConnection() {
    return text("kNoInternetConnection", "No Internet connection available.");
}
// GotXML() puts the program's name in place of the "%", so a translation should keep it.
QString UpdaterEngine::kYouhavethecurrentversion() {
    return text("kYouhavethecurrentversion", "You have the current version of %.");
}

QString UpdaterEngine::runningVersion() {
    const core::AppVersion& version = core::appVersion();
    // A short version is taken as it stands; without one, major 4, minor 1 and bug 2 give "4.1.2".
    if (!version.ShortVersion.isEmpty()) return version.ShortVersion;
    return QStringLiteral("%1.%2.%3")
        .arg(version.MajorVersion)
        .arg(version.MinorVersion)
        .arg(version.BugVersion);
}

// --- The check -----------------------------------------------------------

void UpdaterEngine::CheckForUpdates() { SearchUpdate(true); }

void UpdaterEngine::SearchUpdate(bool manually) {
    // Kept in a member because GotXML() needs it long after this call has returned.
    Manually = manually;
    // A check the member asks for forgets the stored version; it is written again only when
    // walkItem() makes an offer.
    if (manually) setLastUpdateVersion(QString());
    // What earlier updates downloaded has been started by now, or never will be.
    removeEarlierInstallers(installerFolder());
    probeConnection([manually](bool connected) {
        if (connected) {
            updatesocket = std::make_shared<UpdateHTTPSocket>();
            SetSocketProxy(*updatesocket);
            CURLSearchUpdate(*updatesocket);
        } else if (manually) {
            // An automatic check that finds no connection ends without a box.
            platform::Dialogs::message(kNoInternetConnection());
        }
    });
}

void UpdaterEngine::probeConnection(std::function<void(bool connected)> then) {
    // With a lookup installed, the answer comes before this function returns; otherwise it comes
    // from a later turn of the event loop.
    if (seams().nameLookup) return then(HasInternetConnection());
    // The lookup can wait seconds for a name server: it runs as background
    // work, and the check goes on on the main thread when it has answered.
    QObject* mainThread = &TransferDriver::instance();
    auto& probes = seams().probes;
    // Handles of finished probes are dropped here, so the list does not grow with every check.
    probes.erase(
        std::remove_if(probes.begin(), probes.end(), [](const auto& probe) { return probe.finished(); }),
        probes.end());
    // Copied on the main thread, so the background work never touches the shared configuration.
    const QString host = configuration().domainName;
    probes.push_back(platform::BackgroundWork::owner().start(
        QStringLiteral("feed probe"),
        [host, mainThread, then](const platform::BackgroundWork::CancelFlag& cancelled) {
            const bool connected = lookUpName(host);
            // The lookup itself cannot be interrupted, so the flag is read after it; a cancelled
            // probe posts nothing.
            if (cancelled) return;
            platform::postTo(mainThread, [then, connected] { then(connected); });
        }));
}

void UpdaterEngine::CURLSearchUpdate(const UpdateHTTPSocket& carrier) {
    auto transfer = std::make_shared<CurlTransfer>();
    transfer->OptionURL = configuration().URL;
    transfer->CollectOutputData = true;
    transfer->CollectDebugData = true;
    // One byte more than a feed may have tells an oversized feed from a full one.
    transfer->largestBody = FeedDocument::kLargestFeedBytes + 1;
    transfer->Finished = &UpdaterEngine::CURLSearchUpdateFinished;
    transfer->OptionProxy = proxyOption(carrier);
    // Must follow the lines above: it copies the size limit and the proxy from the transfer into
    // the libcurl handle.
    CURLConfigure(*transfer);
    // Even a refused transfer finishes only at a later tick of the driver, so the assignment below
    // comes before CURLSearchUpdateFinished() resets it.
    CURLRun(transfer);
    CURLForSearchUpdate = transfer;
}

void UpdaterEngine::CURLSearchUpdateFinished(CurlTransfer& transfer, int result) {
    // The driver still holds its own pointer while it calls this, so the transfer outlives the
    // reset.
    CURLForSearchUpdate.reset();
    const long status = transfer.GetInfoResponseCode();
    // Tested before the result, and only with status 200: an oversized feed is reported as a bad
    // feed, an oversized error page goes to the transcript like other failures.
    if (transfer.bodyTooLarge() && status == 200) {
        feedRefused();
        return;
    }
    if (result == CURLE_OK && status == 200) {
        GotXML(transfer.OutputData);
        return;
    }
    // A failed transfer opens no box, even in a manual check; its debug text goes to the log file.
    writeTranscript(transfer);
}

// --- Feed evaluation -----------------------------------------------------

void UpdaterEngine::feedRefused() { platform::Dialogs::message(kFailedToFindUpdate()); }

void UpdaterEngine::GotXML(const QByteArray& feedText) {
    // The three flags describe one feed, so those of the last check must not decide this one's
    // message.
    FoundCurrentVersion = false;
    FoundNewerVersion = false;
    FoundOlderVersion = false;

    const std::optional<FeedNode> document = FeedDocument::parse(feedText);
    // A feed that cannot be parsed is reported in automatic checks too; the messages further down
    // are for manual ones only.
    if (!document) {
        feedRefused();
        return;
    }
    itemsWithoutEnclosure() = 0;
    const bool offered = WalkXML(*document);
    logItemsWithoutEnclosure();
    if (offered) return;

    if (!Manually) return;
    if (FoundNewerVersion) return;
    // One item with the running or an older version is enough to say the program is current. A
    // feed without any item that could be compared falls through to the error message.
    if (FoundCurrentVersion || FoundOlderVersion) {
        QString message = kYouhavethecurrentversion();
        const qsizetype place = message.indexOf(QLatin1Char('%'));
        // Only the first "%" is replaced, so one inside the program's name stays; a text without
        // it is shown unchanged.
        if (place >= 0) message.replace(place, 1, configuration().appname);
        platform::Dialogs::message(message);
        return;
    }
    platform::Dialogs::message(kFailedToFindUpdate());
}

// The three walks share one rule: true means an offer was made, and it stops every level, so a
// feed leads to at most one offer. Names are compared without regard to case.
bool UpdaterEngine::WalkXML(const FeedNode& document) {
    for (const FeedNode& child : document.children)
        if (child.kind == FeedNode::Kind::Element && sameText(child.localName, QStringLiteral("rss")) &&
            WalkRSS(child))
            return true;
    return false;
}

bool UpdaterEngine::WalkRSS(const FeedNode& rss) {
    for (const FeedNode& child : rss.children)
        if (child.kind == FeedNode::Kind::Element && sameText(child.localName, QStringLiteral("channel")) &&
            WalkChannel(child))
            return true;
    return false;
}

bool UpdaterEngine::WalkChannel(const FeedNode& channel) {
    for (const FeedNode& child : channel.children) {
        if (child.kind != FeedNode::Kind::Element || !sameText(child.localName, QStringLiteral("item")))
            continue;
        // Feed order decides: the first item newer than the running version is offered, even if a
        // later one is newer still.
        switch (walkItem(child)) {
            case ItemOutcome::Offered:
                return true;
            case ItemOutcome::NoEnclosure:
                // Only counted, since an item without an enclosure must not stop the search or
                // fill the log.
                ++itemsWithoutEnclosure();
                break;
            case ItemOutcome::NotOffered:
                break;
        }
    }
    return false;
}

UpdaterEngine::ItemOutcome UpdaterEngine::walkItem(const FeedNode& item) {
    const FeedNode* enclosure = FindChild(item, QStringLiteral("enclosure"));
    const QString notes = FindDescriptionURL(item);
    if (enclosure == nullptr) return ItemOutcome::NoEnclosure;
    const QString url = enclosure->attribute(QStringLiteral("urlWin64"));
    const QString version = enclosure->attribute(QStringLiteral("sparkle:version"));
    const QString length = enclosure->attribute(QStringLiteral("lengthWin64"));
    const QString checksum = enclosure->attribute(QStringLiteral("MD5Win3264"));

    const QString running = runningVersion();
    // Equality is settled first, so VersionIsNewer() is asked only about versions that differ.
    if (sameText(running, version)) {
        FoundCurrentVersion = true;
        return ItemOutcome::NotOffered;
    }
    if (!VersionIsNewer(running, version)) {
        FoundOlderVersion = true;
        return ItemOutcome::NotOffered;
    }
    const QString shortVersion = enclosure->attribute(QStringLiteral("sparkle:shortVersionString"));
    // The comparison used sparkle:version, but the short form is stored and shown: with "5.0.1"
    // and "5.0", 5.0.1 is compared and 5.0 is offered.
    const QString offered = shortVersion.isEmpty() ? version : shortVersion;

    FoundNewerVersion = true;
    // Stored before the window opens, so it is kept whatever the member answers.
    setLastUpdateVersion(offered);
    logItemsWithoutEnclosure();  // the skipped items are told before the offer
    // Without a window nothing is shown, yet the item still counts as offered and the walk ends.
    if (seams().offerWindow)
        seams().offerWindow(
            Offer{offered, notes, url, lengthFromText(length), checksum, configuration().appname});
    return ItemOutcome::Offered;
}

// Looks at direct children only. The result points into the parsed tree and must not outlive the
// document GotXML() holds.
const FeedNode* UpdaterEngine::FindChild(const FeedNode& node, const QString& name) {
    for (const FeedNode& child : node.children)
        if (child.kind == FeedNode::Kind::Element && sameText(child.localName, name)) return &child;
    return nullptr;
}

// Returns the first text child as it stands, blanks included; later pieces are not joined to it.
QString UpdaterEngine::GetTextChild(const FeedNode& node) {
    for (const FeedNode& child : node.children)
        if (child.isText()) return child.value;
    return {};
}

QString UpdaterEngine::FindDescriptionURL(const FeedNode& item) {
    QString fallback;
    for (const FeedNode& child : item.children) {
        if (child.kind != FeedNode::Kind::Element ||
            !sameText(child.localName, QStringLiteral("releaseNotesLink")))
            continue;
        const QString language = child.attribute(QStringLiteral("xml:lang"));
        // The first link with no language or the right one wins at once. With links "de" and "fr"
        // and the language "es", the loop runs out and the "de" text is returned, unless it is
        // empty.
        if (language.isEmpty() || sameText(language, kLanguage())) return GetTextChild(child);
        if (fallback.isEmpty()) fallback = GetTextChild(child);
    }
    return fallback;
}

// --- Transfers and what they share --------------------------------------

bool UpdaterEngine::HasInternetConnection() {
    // Without an installed lookup this blocks the calling thread; probeConnection() calls it only
    // when one is installed.
    const QString& host = configuration().domainName;
    return seams().nameLookup ? seams().nameLookup(host) : lookUpName(host);
}

void UpdaterEngine::SetSocketProxy(UpdateHTTPSocket& carrier) {
    SetSocketProxyWindows(carrier, seams().proxySource ? seams().proxySource() : environmentProxySetting());
}

void UpdaterEngine::CURLConfigure(CurlTransfer& transfer) {
    CURL* easy = static_cast<CURL*>(transfer.handle());
    kits::NetworkPolicy policy = kits::NetworkPolicy::standard();
    policy.connectTimeoutMs = 10000;
    policy.maxRedirects = 3;
    policy.deadlineMs = transfer.deadlineMs;
    policy.largestReplyBytes = transfer.largestBody;
    policy.proxy = transfer.OptionProxy;
    // Applied first, because in libcurl the last value set for an option holds; the options below
    // must not be overwritten by the policy.
    kits::applyNetworkPolicy(easy, policy);
    // libcurl gives out debug text only in verbose mode; without it the transcript would lack the
    // course of the transfer.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    // Each transfer opens its own connection, so none is kept open after it.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    // A transfer that stops moving ends after a minute instead of never.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
}

void UpdaterEngine::CURLRun(TransferPtr transfer) { TransferDriver::instance().add(std::move(transfer)); }

void UpdaterEngine::writeTranscript(const CurlTransfer& transfer) {
    feedupdater::writeTranscript(transcriptFolder(), transfer.DebugData);
}

// --- What it remembers ---------------------------------------------------

QString UpdaterEngine::LastUpdateVersion() {
    return prefStore().LoadPrefValue(configuration().regkeyname, QStringLiteral("LastUpdateVersion"));
}

void UpdaterEngine::setLastUpdateVersion(const QString& version) {
    prefStore().SavePrefValue(configuration().regkeyname, QStringLiteral("LastUpdateVersion"), version);
}

// --- Seams ---------------------------------------------------------------

void UpdaterEngine::setOfferWindow(OfferWindow window) { seams().offerWindow = std::move(window); }
void UpdaterEngine::setPrefStore(std::shared_ptr<LastUpdateVersionStore> store) {
    // A null store is allowed: the next use makes an IniPrefStore again.
    seams().prefStore = std::move(store);
}
void UpdaterEngine::setProxySource(std::function<ProxySetting()> source) {
    seams().proxySource = std::move(source);
}
void UpdaterEngine::setNameLookup(std::function<bool(const QString&)> lookup) {
    seams().nameLookup = std::move(lookup);
}
void UpdaterEngine::setTranscriptFolder(QString folder) { seams().transcriptFolder = std::move(folder); }
QString UpdaterEngine::transcriptFolder() {
    // Looked up at each call, so a folder set later applies from the next transcript on.
    return seams().transcriptFolder.isEmpty() ? configFolder() : seams().transcriptFolder;
}

void UpdaterEngine::reset() {
    Manually = false;
    updatesocket.reset();
    CURLForSearchUpdate.reset();
    FoundCurrentVersion = FoundNewerVersion = FoundOlderVersion = false;
    // Must come before the seams are replaced, while the handles still exist. It can take as long
    // as a running lookup does.
    for (auto& probe : seams().probes) probe.cancelAndWait();
    // The offer window alone survives; the store, proxy source, lookup, folder and configuration
    // return to their defaults.
    OfferWindow keepWindow = std::move(seams().offerWindow);
    seams() = Seams{};
    seams().offerWindow = std::move(keepWindow);
}

}  // namespace feedupdater
