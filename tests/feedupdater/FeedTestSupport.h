/*
 * Lets tests drive the update engine without a window or stored preferences, and builds the feed
 * text it reads. An EngineScope resets the engine's static state, then plugs in a memory store and
 * recorders for offers and log lines, which tests inspect after each call. item() renders one
 * release entry and feed() wraps entries in a complete RSS document as UTF-8 bytes.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "feedupdater/LastUpdateVersion.h"
#include "feedupdater/Offer.h"
#include "feedupdater/UpdaterEngine.h"
#include "platform/AppLog.h"

namespace feedtest {

// LastUpdateVersion kept in memory, with a count of writes.
class MemoryPrefStore : public feedupdater::LastUpdateVersionStore {
public:
    QString LoadPrefValue(const QString& key, const QString& name) override {
        // operator[] inserts an empty entry for an unknown key, so a load can grow values, but it
        // does not change writes.
        return values[key + '/' + name];
    }
    void SavePrefValue(const QString& key, const QString& name, const QString& value) override {
        values[key + '/' + name] = value;
        ++writes;
    }
    QString lastUpdateVersion() const {
        auto it = values.find(QStringLiteral("Quorvane/LastUpdateVersion"));
        return it == values.end() ? QString() : it->second;
    }
    std::map<QString, QString> values;
    int writes = 0;
};

// The engine in a fresh state, configured for "Quorvane", recording its
// offers and log lines instead of opening a window.
class EngineScope {
public:
    EngineScope() {
        feedupdater::UpdaterEngine::reset();
        feedupdater::UpdaterEngine::configuration() = {
            QString(), QStringLiteral("Quorvane"), QStringLiteral("127.0.0.1"), QStringLiteral("Quorvane")};
        feedupdater::UpdaterEngine::setPrefStore(store);
        feedupdater::UpdaterEngine::setProxySource([] { return feedupdater::ProxySetting{}; });
        // This hook and the log writer capture this, so the scope must stay at one address while
        // the engine holds them.
        feedupdater::UpdaterEngine::setOfferWindow(
            [this](const feedupdater::Offer& offer) { offers.push_back(offer); });
        platform::AppLog::setWriter([this](const QString&, const QString& message, bool) { log << message; });
    }
    // The capturing hooks are replaced by empty ones before offers and log are destroyed, so no
    // later call can reach dead members.
    ~EngineScope() {
        platform::AppLog::setWriter({});
        feedupdater::UpdaterEngine::setOfferWindow({});
        feedupdater::UpdaterEngine::reset();
    }

    std::shared_ptr<MemoryPrefStore> store = std::make_shared<MemoryPrefStore>();
    std::vector<feedupdater::Offer> offers;
    QStringList log;
};

// One <item> with an enclosure carrying version and the other attributes given.
inline QString item(const QString& version, const QString& moreAttributes = {},
                    const QString& children = {}) {
    // The three-argument arg() substitutes in one pass, so a "%1" inside an attribute or child
    // text stays as written.
    return QStringLiteral(
               "<item><title>Release</title>%3<enclosure url=\"x\" sparkle:version=\"%1\" %2/></item>")
        .arg(version, moreAttributes, children);
}

inline QByteArray feed(const QString& items) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
               "<channel><title>Quorvane</title>\n%1\n</channel></rss>\n")
        .arg(items)
        .toUtf8();
}

}  // namespace feedtest
