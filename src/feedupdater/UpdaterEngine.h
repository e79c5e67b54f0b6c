#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "feedupdater/CurlTransfer.h"
#include "feedupdater/FeedSettings.h"
#include "feedupdater/Offer.h"
#include "feedupdater/ProxySetting.h"

namespace feedupdater {

class LastUpdateVersionStore;
struct FeedNode;

// The feed updater's front: the check for a newer release in the release
// feed, its transfers and what it remembers. One set of state per process;
// everything runs on the main thread.
class UpdaterEngine {
public:
    // Configuration (from the QUORVANE_FEED_* settings on first use).
    static FeedSettings& configuration();

    // Module state.
    static inline bool Manually = false;
    static inline std::shared_ptr<UpdateHTTPSocket> updatesocket;
    static inline TransferPtr CURLForSearchUpdate;
    static inline bool FoundCurrentVersion = false;
    static inline bool FoundNewerVersion = false;
    static inline bool FoundOlderVersion = false;

    // The check, started from the status menu's "Check for updates...".
    static void CheckForUpdates();
    static void SearchUpdate(bool manually);
    static void CURLSearchUpdate(const UpdateHTTPSocket& carrier);
    static void CURLSearchUpdateFinished(CurlTransfer& transfer, int result);

    // The feed evaluation: offers the first newer release, or tells a
    // member who asked what was found.
    static void GotXML(const QByteArray& feedText);
    static bool WalkXML(const FeedNode& document);
    static bool WalkRSS(const FeedNode& rss);
    static bool WalkChannel(const FeedNode& channel);
    static const FeedNode* FindChild(const FeedNode& node, const QString& name);
    static QString GetTextChild(const FeedNode& node);
    static QString FindDescriptionURL(const FeedNode& item);

    // A name lookup of the probe host (blocking).
    static bool HasInternetConnection();
    // The same lookup as background work; then runs on the main thread.
    static void probeConnection(std::function<void(bool connected)> then);
    // Fills the carrier from the desktop's proxy setting.
    static void SetSocketProxy(UpdateHTTPSocket& carrier);
    // The common options of every transfer, on the program's network policy.
    static void CURLConfigure(CurlTransfer& transfer);
    // Hands the transfer to the one driver, which starts it.
    static void CURLRun(TransferPtr transfer);
    // Replaces "Updater.log" with the debug text of a failed transfer.
    static void writeTranscript(const CurlTransfer& transfer);

    static QString LastUpdateVersion();
    static void setLastUpdateVersion(const QString& version);

    // The running version the feed is compared against: the program's
    // version text (never empty).
    static QString runningVersion();

    // Texts.
    static QString kFailedToFindUpdate();
    static QString kLanguage();
    static QString kNoInternetConnection();
    static QString kYouhavethecurrentversion();

    // Seams: the offer window (installed by the windows layer), where
    // LastUpdateVersion is kept, the proxy setting, the name lookup, and
    // the folder of "Updater.log".
    using OfferWindow = std::function<void(const Offer&)>;
    static void setOfferWindow(OfferWindow window);
    static void setPrefStore(std::shared_ptr<LastUpdateVersionStore> store);
    static void setProxySource(std::function<ProxySetting()> source);
    static void setNameLookup(std::function<bool(const QString& host)> lookup);
    static void setTranscriptFolder(QString folder);
    static QString transcriptFolder();

    // Back to a fresh process's state (tests).
    static void reset();

private:
    enum class ItemOutcome { NotOffered, Offered, NoEnclosure };
    static ItemOutcome walkItem(const FeedNode& item);
    static void feedRefused();
};

}  // namespace feedupdater
