#include <gtest/gtest.h>

#include <functional>

#include "kits/QStringPrinter.h"
#include "platform/LocalText.h"
#include "updater/TarnLocale.h"

namespace {

struct Text {
    const char* name;
    std::function<QString(const QString&)> read;
    const char* utf8;
};

TEST(TarnLocale, EveryTextIsItsDefaultByteForByte) {
    const Text texts[] = {
        {"kBadDownloadMessage", TarnLocale::kBadDownloadMessage,
         "The downloaded file appears to be corrupted."},
        {"kBinaryInfoInvalidReason", TarnLocale::kBinaryInfoInvalidReason, "Binary information is not valid"},
        {"kCancelButton", TarnLocale::kCancelButton, "&Cancel"},
        {"kCannotSkipVersionsMessage", TarnLocale::kCannotSkipVersionsMessage,
         "You cannot skip versions until you have updated to version <<Version>> or beyond."},
        {"kChoose64bitMessage", TarnLocale::kChoose64bitMessage,
         "The update is only available as 64-bit. Proceed?"},
        {"kChooseBetweenBitsMessage", TarnLocale::kChooseBetweenBitsMessage,
         "This update is also available as 64-bit. Which would you prefer?"},
        {"kCurrenlyUsing32bitMessage", TarnLocale::kCurrenlyUsing32bitMessage,
         "You are currently using the 32-bit version."},
        {"kDownloadingMessage", TarnLocale::kDownloadingMessage, "Downloading..."},
        {"kDryRunMessage", TarnLocale::kDryRunMessage, "(Dry run, not really installing)"},
        {"kErrorBadUpdateData", TarnLocale::kErrorBadUpdateData, "The update data cannot be read."},
        {"kErrorIncorrectPacketMarker", TarnLocale::kErrorIncorrectPacketMarker,
         "The update packet signature marker was incorrect."},
        {"kErrorIncorrectPacketSignature", TarnLocale::kErrorIncorrectPacketSignature,
         "The RSA signature of the update packet cannot be verified."},
        {"kErrorNoUpdateData", TarnLocale::kErrorNoUpdateData, "No update data was available."},
        {"kErrorOccurredMessage", TarnLocale::kErrorOccurredMessage,
         "An error has occurred. Would you like to try again now or later?"},
        {"kExplain64bitMessage", TarnLocale::kExplain64bitMessage,
         "Your system may not be able to run the 64-bit version. If you\xE2\x80\x99"
         "re not sure, do not select it."},
        {"kGenericErrorMessage", TarnLocale::kGenericErrorMessage, "An error has occurred."},
        {"kInstallButton", TarnLocale::kInstallButton, "Install Update"},
        {"kLaterButton", TarnLocale::kLaterButton, "Later"},
        {"kMainNotice", TarnLocale::kMainNotice, "A new version of <<AppName>> is available!"},
        {"kMissingAppNameReason", TarnLocale::kMissingAppNameReason, "Missing app name"},
        {"kMissingReason", TarnLocale::kMissingReason, "Missing"},
        {"kNoUpdateInfoMessage", TarnLocale::kNoUpdateInfoMessage, "NO UPDATE INFORMATION"},
        {"kPaymentRequiredMessage", TarnLocale::kPaymentRequiredMessage,
         "This update is not free and will require payment. Proceed anyway?"},
        {"kProceedButton", TarnLocale::kProceedButton, "Proceed"},
        {"kProcessingFileMessage", TarnLocale::kProcessingFileMessage, "Processing file..."},
        {"kQuitButton", TarnLocale::kQuitButton, "Quit && Install"},
        {"kReadyMessage", TarnLocale::kReadyMessage, "Ready to install"},
        {"kReleaseNotesLabel", TarnLocale::kReleaseNotesLabel, "Release Notes:"},
        {"kRemindMeLaterButton", TarnLocale::kRemindMeLaterButton, "Remind Me Later"},
        {"kSecondaryNoticeMultiple", TarnLocale::kSecondaryNoticeMultiple,
         "You have version <<ThisVersion>> and there are multiple updates available. Install one?"},
        {"kSecondaryNoticeOne", TarnLocale::kSecondaryNoticeOne,
         "You have version <<ThisVersion>>. Would you like to install version <<NewVersion>>?"},
        {"kSkipVersionButton", TarnLocale::kSkipVersionButton, "Skip Version"},
        {"kStopButton", TarnLocale::kStopButton, "Stop"},
        {"kThisApplication", TarnLocale::kThisApplication, "this application"},
        {"kTimedOutMessage", TarnLocale::kTimedOutMessage, "The operation has timed out."},
        {"kTryAgainButton", TarnLocale::kTryAgainButton, "Try Again"},
        {"kTryLaterButton", TarnLocale::kTryLaterButton, "Try Later"},
        {"kUse32bitLabel", TarnLocale::kUse32bitLabel, "Stay With 32-bit"},
        {"kUse64bitLabel", TarnLocale::kUse64bitLabel, "Switch To 64-bit"},
        {"kVersionMustBeInFormReason", TarnLocale::kVersionMustBeInFormReason,
         "Version must be in one of these forms"},
        {"kVersionsLabel", TarnLocale::kVersionsLabel, "Available Versions:"},
        {"kWindowTitle", TarnLocale::kWindowTitle, "Update Available"},
    };
    ASSERT_EQ(std::size(texts), 42u);
    for (const Text& text : texts) {
        for (const QString& language : {QString(), QStringLiteral("fr")}) {
            EXPECT_EQ(text.read(language).toUtf8(), QByteArray(text.utf8)) << text.name;
        }
    }
}

TEST(TarnLocale, ATranslationIsLookedUpUnderTheModulesKey) {
    platform::LocalText::addTranslation(QStringLiteral("de"), QStringLiteral("TarnLocale.kStopButton"),
                                        QStringLiteral("Anhalten"));
    EXPECT_EQ(TarnLocale::kStopButton(QStringLiteral("de")), QStringLiteral("Anhalten"));
    EXPECT_EQ(TarnLocale::kStopButton(QStringLiteral("en")), QStringLiteral("Stop"));
    EXPECT_EQ(TarnLocale::kExplain64bitMessage().toUtf8().count("\xE2\x80\x99"), 1);
}

}  // namespace
