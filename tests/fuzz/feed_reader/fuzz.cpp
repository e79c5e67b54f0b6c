// The release feed reader on arbitrary feed text: parsing with its limits,
// then the whole evaluation a fetched feed gets (walk, version rule, notes
// link, offer), with the boxes, the store and the offer window silenced.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "feedupdater/LastUpdateVersion.h"
#include "feedupdater/UpdaterEngine.h"
#include "feedupdater/VersionRule.h"
#include "platform/AppLog.h"
#include "platform/Dialogs.h"

namespace {

class SilentBoxes : public platform::DialogResponder {
public:
    platform::Answer respond(platform::BoxKind, const QString&, QWidget*) override {
        return platform::Answer::Ok;
    }
};

class MemoryStore : public feedupdater::LastUpdateVersionStore {
public:
    QString LoadPrefValue(const QString&, const QString&) override { return value; }
    void SavePrefValue(const QString&, const QString&, const QString& text) override { value = text; }
    QString value;
};

bool setUp() {
    platform::Dialogs::setResponder(std::make_shared<SilentBoxes>());
    platform::AppLog::setWriter([](const QString&, const QString&, bool) {});
    feedupdater::UpdaterEngine::configuration() = {QString(), QStringLiteral("Quorvane"), QString(),
                                                   QString()};
    feedupdater::UpdaterEngine::setPrefStore(std::make_shared<MemoryStore>());
    feedupdater::UpdaterEngine::setOfferWindow([](const feedupdater::Offer& offer) {
        // What the window does with the offer's version and length.
        (void)feedupdater::VersionIsNewer(feedupdater::UpdaterEngine::runningVersion(), offer.version);
        (void)offer.length;
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    feedupdater::UpdaterEngine::Manually = (size % 2) == 0;
    feedupdater::UpdaterEngine::GotXML(text);
    return 0;
}
