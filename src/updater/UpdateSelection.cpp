/*
 * Turns the server's raw packet into a list of updates to offer. ProcessRaw lets only a verified
 * body through to ProcessUpdateData, which parses the array, filters its entries by binary, stage,
 * version and ignore list, records the outcome in mResult and hands the remaining ones to the
 * update window host. An entry that does not pass a filter is skipped, whereas an exception from
 * any entry ends the whole pass with an error report.
 */
#include <exception>

#include "kits/ReplyText.h"
#include "platform/AppLog.h"
#include "platform/DebugLog.h"
#include "updater/TarnException.h"
#include "updater/TarnLocale.h"
#include "updater/UpdateChecker.h"
#include "updater/UpdateInformation.h"
#include "updater/UpdatePacket.h"
#include "updater/UpdateWindowHost.h"
#include "updater/Versions.h"

namespace Tarn {
namespace {

// Whether an entry may be offered at all: its download must be complete,
// carry a digest that can match, and name only plain files and folders.
bool isOfferable(UpdateInformation& entry, const std::shared_ptr<BinaryInformation>& binary) {
    // The null test must come first, as the two tests after it dereference the pointer.
    return binary && binary->IsValid() && binary->HasWellFormedHash() && IsPlainPathSegment(entry.AppName);
}

std::shared_ptr<UpdateInformation> readEntry(const JSONItem& element) {
    if (!element.is_object()) throw std::invalid_argument("an update entry must be a JSON object");
    // A non-empty string, a number or a boolean counts as a token; null, "", an array or an object
    // does not.
    const auto token = element.find("Security Token");
    const bool hasToken =
        token != element.end() && !(token->is_string() ? token->get<std::string>().empty()
                                                       : token->is_null() || token->is_structured());
    if (!hasToken)
        throw TarnException(Texts::kMissingReason() + QStringLiteral(" security token"),
                            QStringLiteral("Tarn.UpdateChecker.ProcessUpdateData"));
    return std::make_shared<UpdateInformation>(element);
}

}  // namespace

bool UpdateChecker::ProcessRaw(const QByteArray& raw) {
    const PacketVerdict verdict = CheckPacket(raw, ServerPublicRSAKey);
    switch (verdict.check) {
        case PacketCheck::NoData:
            return HandleError(Texts::kErrorNoUpdateData());
        case PacketCheck::BadMarker:
            return HandleError(Texts::kErrorIncorrectPacketMarker());
        case PacketCheck::BadSignature:
            return HandleError(Texts::kErrorIncorrectPacketSignature());
        case PacketCheck::Verified:
            break;
    }
    // ProcessUpdateData returns true when it ends without an error, which becomes false here. On
    // an error it has already negated HandleError's result, so this second negation gives back the
    // plain result, as the cases above do.
    return !ProcessUpdateData(verdict.body);
}

bool UpdateChecker::ProcessUpdateData(const QByteArray& json) {
    platform::AppLog::app(QStringLiteral("ProcessUpdateData: ") + LoggedReply(json));
    mResult = NoUpdateAvailable;
    try {
        const JSONItem data = ParseJSON(json);
        // An empty object passes both tests and is treated as an empty list.
        if (data.is_object() && !data.empty())
            throw std::invalid_argument("the update data must be an array of entries");
        if (!data.is_array() && !data.is_object())
            throw std::invalid_argument("the update data is not an array");
        // A dry run takes every version as newer than the running program's,
        // yet still refuses one that is no version.
        const QString running = mDryRun ? QString() : AppVersionString();
        const auto isNewer = [&](const QString& version) {
            // The comparison has to stand before mDryRun: the other way round, a dry run would
            // skip the call whose exception refuses a malformed version.
            return CompareVersions(version, running) > 0 || mDryRun;
        };
        bool anyRequired = false;
        std::vector<std::shared_ptr<UpdateInformation>> updates;
        for (const JSONItem& element : data) {
            const auto entry = readEntry(element);
            if (!isOfferable(*entry, entry->PlatformBinarySameBitness())) continue;
            if (entry->StageCode() < AllowedStage) continue;
            if (!isNewer(entry->Version)) continue;
            // With 1.0 running, a minimum of 1.1 makes the entry required, and a required one is
            // offered even if its version is on the ignore list.
            const bool required =
                !entry->MinimumRequiredVersion.isEmpty() && isNewer(entry->MinimumRequiredVersion);
            anyRequired = anyRequired || required;
            if (!required && HonorIgnored &&
                mIgnoreVersionsPref.contains(entry->Version, Qt::CaseInsensitive)) {
                // This stands only if no entry is left to offer, since mResult is otherwise set
                // again below.
                mResult = IgnoredUpdateAvailable;
                continue;
            }
            updates.push_back(entry);
        }
        if (updates.empty()) return true;
        mResult = anyRequired ? RequiredUpdateAvailable : UpdateAvailable;
        for (const auto& update : updates) update->AllowFetches();
        if (IsAllowed(InteractionUpdateWindow))
            updateWindowHost().ChooseUpdate(weak_from_this().lock(), updates);
        return true;
    } catch (const std::exception& error) {
        const TarnException* tarn = dynamic_cast<const TarnException*>(&error);
        const QString message = tarn != nullptr ? tarn->Message() : QString::fromUtf8(error.what());
        platform::debugLog(kits::shownReplyText(message));
        QString report = Texts::kErrorBadUpdateData();
        if (!message.isEmpty()) report += QStringLiteral(" - ") + message;
        return !HandleError(report);
    }
}

}  // namespace Tarn
