#include "updater/TarnLocale.h"

namespace Tarn::Texts {

QString kMissingReason() { return QStringLiteral("Missing"); }
QString kErrorOccurredMessage() {
    return QStringLiteral("An error has occurred. Would you like to try again now or later?");
}
QString kTryAgainButton() { return QStringLiteral("Try Again"); }
QString kLaterButton() { return QStringLiteral("Later"); }
QString kErrorNoUpdateData() { return QStringLiteral("No update data was available."); }
QString kErrorIncorrectPacketMarker() {
    return QStringLiteral("The update packet signature marker was incorrect.");
}
QString kErrorIncorrectPacketSignature() {
    return QStringLiteral("The RSA signature of the update packet cannot be verified.");
}
QString kErrorBadUpdateData() { return QStringLiteral("The update data cannot be read."); }
QString kVersionMustBeInFormReason() { return QStringLiteral("Version must be in one of these forms"); }
QString kMissingAppNameReason() { return QStringLiteral("Missing app name"); }
QString kBinaryInfoInvalidReason() { return QStringLiteral("Binary information is not valid"); }
QString kNoUpdateInfoMessage() { return QStringLiteral("NO UPDATE INFORMATION"); }

}  // namespace Tarn::Texts
