#pragma once

#include <QString>

// The self-updater's texts the member sees, looked up as "TarnLocale." and
// the constant's name through the localised-text service, in the given
// language ("" is the member's own). Only the English defaults exist.
// Captions keep their accelerator marks ("&Cancel", "Quit && Install") and
// notices their "<<...>>" placeholders: whoever shows a text fills them.
namespace TarnLocale {

QString kBadDownloadMessage(const QString& language = QString());
QString kBinaryInfoInvalidReason(const QString& language = QString());
QString kCancelButton(const QString& language = QString());
QString kCannotSkipVersionsMessage(const QString& language = QString());
QString kChoose64bitMessage(const QString& language = QString());
QString kChooseBetweenBitsMessage(const QString& language = QString());
QString kCurrenlyUsing32bitMessage(const QString& language = QString());
QString kDownloadingMessage(const QString& language = QString());
QString kDryRunMessage(const QString& language = QString());
QString kErrorBadUpdateData(const QString& language = QString());
QString kErrorIncorrectPacketMarker(const QString& language = QString());
QString kErrorIncorrectPacketSignature(const QString& language = QString());
QString kErrorNoUpdateData(const QString& language = QString());
QString kErrorOccurredMessage(const QString& language = QString());
QString kExplain64bitMessage(const QString& language = QString());
QString kGenericErrorMessage(const QString& language = QString());
QString kInstallButton(const QString& language = QString());
QString kLaterButton(const QString& language = QString());
QString kMainNotice(const QString& language = QString());
QString kMissingAppNameReason(const QString& language = QString());
QString kMissingReason(const QString& language = QString());
QString kNoUpdateInfoMessage(const QString& language = QString());
QString kPaymentRequiredMessage(const QString& language = QString());
QString kProceedButton(const QString& language = QString());
QString kProcessingFileMessage(const QString& language = QString());
QString kQuitButton(const QString& language = QString());
QString kReadyMessage(const QString& language = QString());
QString kReleaseNotesLabel(const QString& language = QString());
QString kRemindMeLaterButton(const QString& language = QString());
QString kSecondaryNoticeMultiple(const QString& language = QString());
QString kSecondaryNoticeOne(const QString& language = QString());
QString kSkipVersionButton(const QString& language = QString());
QString kStopButton(const QString& language = QString());
QString kThisApplication(const QString& language = QString());
QString kTimedOutMessage(const QString& language = QString());
QString kTryAgainButton(const QString& language = QString());
QString kTryLaterButton(const QString& language = QString());
QString kUse32bitLabel(const QString& language = QString());
QString kUse64bitLabel(const QString& language = QString());
QString kVersionMustBeInFormReason(const QString& language = QString());
QString kVersionsLabel(const QString& language = QString());
QString kWindowTitle(const QString& language = QString());

}  // namespace TarnLocale

namespace Tarn {
// The core's name for the same table.
namespace Texts = ::TarnLocale;
}  // namespace Tarn
