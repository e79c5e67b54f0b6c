/*
 * Supplies the updater's wording, one function per text. Each function passes its fixed key, its
 * English default and the caller's language to lookUp, which asks the localised-text service.
 * Nothing is stored here, so each call goes to the service again and returns a fresh string.
 * Placeholders and accelerator marks come from the defaults as written, and filling them is left
 * to the caller. A new text needs its function here and its declaration, with the empty default
 * language, in the header.
 */
#include "updater/TarnLocale.h"

#include "platform/LocalText.h"

namespace TarnLocale {
namespace {

// Keys are plain ASCII, so Latin-1 reads them unchanged. Defaults are decoded as UTF-8, because
// kExplain64bitMessage holds a character outside ASCII.
QString lookUp(const char* key, const char* defaultText, const QString& language) {
    return platform::LocalText::get(QString::fromLatin1(key), QString::fromUtf8(defaultText), language);
}

}  // namespace

QString kBadDownloadMessage(const QString& language) {
    return lookUp("TarnLocale.kBadDownloadMessage", "The downloaded file appears to be corrupted.", language);
}
// The texts whose names end in Reason are phrases without a full stop, unlike the full-sentence
// messages around them.
QString kBinaryInfoInvalidReason(const QString& language) {
    return lookUp("TarnLocale.kBinaryInfoInvalidReason", "Binary information is not valid", language);
}
// In a Qt caption the single ampersand makes the next letter the shortcut, so this shows as
// "Cancel" with Alt+C.
QString kCancelButton(const QString& language) {
    return lookUp("TarnLocale.kCancelButton", "&Cancel", language);
}
// The placeholder here is called Version, while the secondary notices use ThisVersion and
// NewVersion; a caller must replace the name that its own text contains.
QString kCannotSkipVersionsMessage(const QString& language) {
    return lookUp("TarnLocale.kCannotSkipVersionsMessage",
                  "You cannot skip versions until you have updated to version <<Version>> or beyond.",
                  language);
}
// For an update that exists in 64-bit form alone, so it asks for a yes or no, where the next text
// asks for a choice between two.
QString kChoose64bitMessage(const QString& language) {
    return lookUp("TarnLocale.kChoose64bitMessage", "The update is only available as 64-bit. Proceed?",
                  language);
}
// kUse32bitLabel and kUse64bitLabel are worded as the two answers to this question.
QString kChooseBetweenBitsMessage(const QString& language) {
    return lookUp("TarnLocale.kChooseBetweenBitsMessage",
                  "This update is also available as 64-bit. Which would you prefer?", language);
}
// The key repeats the constant's spelling letter for letter; a key spelled any other way would be
// a different key to the service.
QString kCurrenlyUsing32bitMessage(const QString& language) {
    return lookUp("TarnLocale.kCurrenlyUsing32bitMessage", "You are currently using the 32-bit version.",
                  language);
}
QString kDownloadingMessage(const QString& language) {
    return lookUp("TarnLocale.kDownloadingMessage", "Downloading...", language);
}
QString kDryRunMessage(const QString& language) {
    return lookUp("TarnLocale.kDryRunMessage", "(Dry run, not really installing)", language);
}
QString kErrorBadUpdateData(const QString& language) {
    return lookUp("TarnLocale.kErrorBadUpdateData", "The update data cannot be read.", language);
}
// A wrong marker and a signature that cannot be verified have separate texts, so the two failures
// can be told apart.
QString kErrorIncorrectPacketMarker(const QString& language) {
    return lookUp("TarnLocale.kErrorIncorrectPacketMarker",
                  "The update packet signature marker was incorrect.", language);
}
QString kErrorIncorrectPacketSignature(const QString& language) {
    return lookUp("TarnLocale.kErrorIncorrectPacketSignature",
                  "The RSA signature of the update packet cannot be verified.", language);
}
// Says that no data came at all, where kErrorBadUpdateData says that data came and could not be
// read.
QString kErrorNoUpdateData(const QString& language) {
    return lookUp("TarnLocale.kErrorNoUpdateData", "No update data was available.", language);
}
// Ends in a question, so it needs buttons that answer it; kGenericErrorMessage states the error
// without asking anything.
QString kErrorOccurredMessage(const QString& language) {
    return lookUp("TarnLocale.kErrorOccurredMessage",
                  "An error has occurred. Would you like to try again now or later?", language);
}
// The three escaped bytes are the UTF-8 form of the curly apostrophe in "you’re". They become one
// character only because lookUp decodes the default as UTF-8.
QString kExplain64bitMessage(const QString& language) {
    return lookUp("TarnLocale.kExplain64bitMessage",
                  "Your system may not be able to run the 64-bit version. If you\xE2\x80\x99"
                  "re not sure, do not select it.",
                  language);
}
QString kGenericErrorMessage(const QString& language) {
    return lookUp("TarnLocale.kGenericErrorMessage", "An error has occurred.", language);
}
QString kInstallButton(const QString& language) {
    return lookUp("TarnLocale.kInstallButton", "Install Update", language);
}
QString kLaterButton(const QString& language) { return lookUp("TarnLocale.kLaterButton", "Later", language); }
// AppName is the one placeholder here; the versions are named in the secondary notices.
QString kMainNotice(const QString& language) {
    return lookUp("TarnLocale.kMainNotice", "A new version of <<AppName>> is available!", language);
}
QString kMissingAppNameReason(const QString& language) {
    return lookUp("TarnLocale.kMissingAppNameReason", "Missing app name", language);
}
QString kMissingReason(const QString& language) {
    return lookUp("TarnLocale.kMissingReason", "Missing", language);
}
QString kNoUpdateInfoMessage(const QString& language) {
    return lookUp("TarnLocale.kNoUpdateInfoMessage", "NO UPDATE INFORMATION", language);
}
QString kPaymentRequiredMessage(const QString& language) {
    return lookUp("TarnLocale.kPaymentRequiredMessage",
                  "This update is not free and will require payment. Proceed anyway?", language);
}
QString kProceedButton(const QString& language) {
    return lookUp("TarnLocale.kProceedButton", "Proceed", language);
}
QString kProcessingFileMessage(const QString& language) {
    return lookUp("TarnLocale.kProcessingFileMessage", "Processing file...", language);
}
// A doubled ampersand shows as one in a Qt caption, giving "Quit & Install"; a single one would be
// taken as a shortcut mark and not be shown.
QString kQuitButton(const QString& language) {
    return lookUp("TarnLocale.kQuitButton", "Quit && Install", language);
}
QString kReadyMessage(const QString& language) {
    return lookUp("TarnLocale.kReadyMessage", "Ready to install", language);
}
QString kReleaseNotesLabel(const QString& language) {
    return lookUp("TarnLocale.kReleaseNotesLabel", "Release Notes:", language);
}
// Kept apart from kLaterButton and kTryLaterButton under a key of its own, so a language can word
// each button differently.
QString kRemindMeLaterButton(const QString& language) {
    return lookUp("TarnLocale.kRemindMeLaterButton", "Remind Me Later", language);
}
// Has no NewVersion placeholder, since several versions are on offer; kSecondaryNoticeOne carries
// both the present and the new version.
QString kSecondaryNoticeMultiple(const QString& language) {
    return lookUp("TarnLocale.kSecondaryNoticeMultiple",
                  "You have version <<ThisVersion>> and there are multiple updates available. Install one?",
                  language);
}
QString kSecondaryNoticeOne(const QString& language) {
    return lookUp("TarnLocale.kSecondaryNoticeOne",
                  "You have version <<ThisVersion>>. Would you like to install version <<NewVersion>>?",
                  language);
}
QString kSkipVersionButton(const QString& language) {
    return lookUp("TarnLocale.kSkipVersionButton", "Skip Version", language);
}
QString kStopButton(const QString& language) { return lookUp("TarnLocale.kStopButton", "Stop", language); }
QString kThisApplication(const QString& language) {
    return lookUp("TarnLocale.kThisApplication", "this application", language);
}
QString kTimedOutMessage(const QString& language) {
    return lookUp("TarnLocale.kTimedOutMessage", "The operation has timed out.", language);
}
QString kTryAgainButton(const QString& language) {
    return lookUp("TarnLocale.kTryAgainButton", "Try Again", language);
}
QString kTryLaterButton(const QString& language) {
    return lookUp("TarnLocale.kTryLaterButton", "Try Later", language);
}
QString kUse32bitLabel(const QString& language) {
    return lookUp("TarnLocale.kUse32bitLabel", "Stay With 32-bit", language);
}
QString kUse64bitLabel(const QString& language) {
    return lookUp("TarnLocale.kUse64bitLabel", "Switch To 64-bit", language);
}
// The text does not list the forms it speaks of, so they have to be shown next to it.
QString kVersionMustBeInFormReason(const QString& language) {
    return lookUp("TarnLocale.kVersionMustBeInFormReason", "Version must be in one of these forms", language);
}
QString kVersionsLabel(const QString& language) {
    return lookUp("TarnLocale.kVersionsLabel", "Available Versions:", language);
}
QString kWindowTitle(const QString& language) {
    return lookUp("TarnLocale.kWindowTitle", "Update Available", language);
}

}  // namespace TarnLocale
