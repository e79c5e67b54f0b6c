#pragma once

#include <QString>

namespace Tarn {

// The self-updater core's texts that the member can see (English only).
namespace Texts {
QString kMissingReason();
QString kErrorOccurredMessage();
QString kTryAgainButton();
QString kLaterButton();
QString kErrorNoUpdateData();
QString kErrorIncorrectPacketMarker();
QString kErrorIncorrectPacketSignature();
QString kErrorBadUpdateData();
QString kVersionMustBeInFormReason();
QString kMissingAppNameReason();
QString kBinaryInfoInvalidReason();
QString kNoUpdateInfoMessage();
}  // namespace Texts

}  // namespace Tarn
