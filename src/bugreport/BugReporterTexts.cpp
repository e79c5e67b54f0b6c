/*
 * Supplies the wording of the bug report form. Each function pairs a key with a default text and
 * hands both, with the caller's language, to lookup, which completes the key and leaves the choice
 * between translation and default to platform::LocalText. Nothing is cached here, so each call
 * asks again. A new text needs a declaration in the header and a definition here whose quoted key
 * repeats the function's name, since the compiler does not tie the two together.
 */
#include "bugreport/BugReporterTexts.h"

#include "platform/LocalText.h"

namespace BugReporter {
namespace {

// Every reader passes the empty language code, which stands for the
// program's current one; no translation is stored for it.
QString lookup(const char* name, const QString& defaultText, const QString& language) {
    // The name arrives as a plain char pointer and is widened as Latin-1, which suffices because
    // the names passed here are ASCII identifiers. For kSend the key becomes "BugReporter.kSend",
    // and "Send" goes along as the default.
    return platform::LocalText::get(QStringLiteral("BugReporter.") + QLatin1String(name), defaultText,
                                    language);
}

}  // namespace

QString BugReporterTexts::kBugReporterTitle(const QString& language) {
    // The quoted key does not follow a rename of the method. Changing only one of them still
    // compiles, but a translation registered under the other name is then no longer asked for.
    return lookup("kBugReporterTitle", QStringLiteral("BugReporter"), language);
}

QString BugReporterTexts::kCancel(const QString& language) {
    return lookup("kCancel", QStringLiteral("Cancel"), language);
}

QString BugReporterTexts::kClassification(const QString& language) {
    // Nothing here adds the colon, so a translation has to bring its own punctuation. The same
    // goes for the other labels that end in one.
    return lookup("kClassification", QStringLiteral("Classification:"), language);
}

QString BugReporterTexts::kClassificationApplicationFreezed(const QString& language) {
    // The key says "Freezed" while the default says "frozen". Rewording the default is free, but
    // respelling the key would part it from any translation registered under it.
    return lookup("kClassificationApplicationFreezed", QStringLiteral("Application frozen"), language);
}

QString BugReporterTexts::kClassificationBug(const QString& language) {
    return lookup("kClassificationBug", QStringLiteral("Bug"), language);
}

QString BugReporterTexts::kClassificationCrash(const QString& language) {
    return lookup("kClassificationCrash", QStringLiteral("Crash"), language);
}

QString BugReporterTexts::kClassificationDataLoss(const QString& language) {
    return lookup("kClassificationDataLoss", QStringLiteral("Donnée perdu"), language);
}

QString BugReporterTexts::kClassificationFeatureOrder(const QString& language) {
    return lookup("kClassificationFeatureOrder", QStringLiteral("Feature Order"), language);
}

QString BugReporterTexts::kClassificationFeatureRequest(const QString& language) {
    // Nearly the same words as the label from kFeatureRequest, but under a key of its own, so
    // translating one leaves the other as it was.
    return lookup("kClassificationFeatureRequest", QStringLiteral("Feature Request"), language);
}

QString BugReporterTexts::kClassificationImportantBug(const QString& language) {
    // A whole text of its own, not "Important" put in front of kClassificationBug, so a
    // translation can choose its own word order and endings.
    return lookup("kClassificationImportantBug", QStringLiteral("Important bug"), language);
}

QString BugReporterTexts::kClassificationNotSet(const QString& language) {
    // The unset choice has a visible text, translated like the real classifications, so code that
    // tests for it must not expect an empty string.
    return lookup("kClassificationNotSet", QStringLiteral("Not set"), language);
}

QString BugReporterTexts::kClassificationPerformance(const QString& language) {
    return lookup("kClassificationPerformance", QStringLiteral("Performance"), language);
}

QString BugReporterTexts::kClassificationSecurityProblem(const QString& language) {
    return lookup("kClassificationSecurityProblem", QStringLiteral("Security problem"), language);
}

QString BugReporterTexts::kClassificationUsability(const QString& language) {
    return lookup("kClassificationUsability", QStringLiteral("Usability"), language);
}

QString BugReporterTexts::kClassificationUserInterface(const QString& language) {
    return lookup("kClassificationUserInterface", QStringLiteral("User interface"), language);
}

QString BugReporterTexts::kClassificationWish(const QString& language) {
    return lookup("kClassificationWish", QStringLiteral("Wish"), language);
}

QString BugReporterTexts::kCompanyLabel(const QString& language) {
    return lookup("kCompanyLabel", QStringLiteral("Your Company:"), language);
}

QString BugReporterTexts::kComputer(const QString& language) {
    return lookup("kComputer", QStringLiteral("Your Computer:"), language);
}

QString BugReporterTexts::kContinueExplanation(const QString& language) {
    // Kept apart from kContinueQuestion, so the warning and the question can be translated and
    // placed separately.
    return lookup(
        "kContinueExplanation",
        QStringLiteral(
            "If you continue the application may not work correctly as the current state may be undefined."),
        language);
}

QString BugReporterTexts::kContinueLabel(const QString& language) {
    return lookup("kContinueLabel", QStringLiteral("Continue"), language);
}

QString BugReporterTexts::kContinueQuestion(const QString& language) {
    // Two sentences under one key, so a translation has to carry both. The verbs "quit" and
    // "continue" match the defaults of kquitLabel and kContinueLabel; reword them together, or the
    // question names choices the labels do not show.
    return lookup(
        "kContinueQuestion",
        QStringLiteral(
            "The application experienced an error. Do you want to quit or do you want to continue?"),
        language);
}

QString BugReporterTexts::kDescription(const QString& language) {
    // Differs from the default of kTabPanelDescription only by the colon. The separate keys let
    // the two be translated differently.
    return lookup("kDescription", QStringLiteral("Description:"), language);
}

QString BugReporterTexts::kEmailLabel(const QString& language) {
    return lookup("kEmailLabel", QStringLiteral("Your email address:"), language);
}

QString BugReporterTexts::kFailedToCreateTextFile(const QString& language) {
    return lookup("kFailedToCreateTextFile", QStringLiteral("Impossible de créé un fichier texte."),
                  language);
}

QString BugReporterTexts::kFeatureRequest(const QString& language) {
    return lookup("kFeatureRequest", QStringLiteral("Your feature request:"), language);
}

QString BugReporterTexts::kFileSaved(const QString& language) {
    // The bare % is not a place marker for QString::arg, which needs a number after it, as in %1.
    // The two newlines put an empty line between the sentences.
    return lookup("kFileSaved", QStringLiteral("The file was saved.\n\nPlease email it to %. Thank you."),
                  language);
}

QString BugReporterTexts::kInternetTrouble(const QString& language) {
    // The two literals are joined into one text at compile time. The space after "the" at the end
    // of the first is needed, or the result would read "thereport".
    return lookup("kInternetTrouble",
                  QStringLiteral("There is a problem with the internet connection. You can now save the "
                                 "report and send it manually by email."),
                  language);
}

QString BugReporterTexts::kNameLabel(const QString& language) {
    return lookup("kNameLabel", QStringLiteral("Your name:"), language);
}

QString BugReporterTexts::kProblemDescription(const QString& language) {
    return lookup("kProblemDescription", QStringLiteral("Problem Description:"), language);
}

QString BugReporterTexts::kProduct(const QString& language) {
    return lookup("kProduct", QStringLiteral("Product:"), language);
}

QString BugReporterTexts::kquitLabel(const QString& language) {
    // The lower-case q is part of the key, which becomes "BugReporter.kquitLabel".
    return lookup("kquitLabel", QStringLiteral("Quit"), language);
}

QString BugReporterTexts::kReasonBugReport(const QString& language) {
    return lookup("kReasonBugReport", QStringLiteral("Please enter your bug report in this form:"), language);
}

QString BugReporterTexts::kReasonCrash(const QString& language) {
    // The past tense fits how the form comes up after a crash: the crashed process starts the
    // program again with --bug-report, so the user reads this in a new process.
    return lookup("kReasonCrash",
                  QStringLiteral(
                      "This application crashed recently. You can send a bug report to us so we can fix it:"),
                  language);
}

QString BugReporterTexts::kReasonException(const QString& language) {
    // The space after the last colon is part of the default, so an exact comparison has to include
    // it.
    return lookup("kReasonException",
                  QStringLiteral("This application has produced an error. Please fill this form so we can "
                                 "locate the bug and fix it: "),
                  language);
}

QString BugReporterTexts::kReasonFeature(const QString& language) {
    return lookup("kReasonFeature", QStringLiteral("Please enter your feature request here:"), language);
}

QString BugReporterTexts::kReproduce(const QString& language) {
    return lookup("kReproduce", QStringLiteral("Steps to reproduce:"), language);
}

QString BugReporterTexts::kSave(const QString& language) {
    // Ends in three full stops, not the single ellipsis character, which matters to a search or
    // comparison.
    return lookup("kSave", QStringLiteral("Save..."), language);
}

QString BugReporterTexts::kSend(const QString& language) {
    return lookup("kSend", QStringLiteral("Send"), language);
}

QString BugReporterTexts::kShowdetails(const QString& language) {
    // The lower-case d belongs to the key: "kShowDetails" would be a different one.
    return lookup("kShowdetails", QStringLiteral("Show details"), language);
}

QString BugReporterTexts::kSubject(const QString& language) {
    // The key speaks of a subject, the default of a short description. A translation should follow
    // the default, as that is what users see without one.
    return lookup("kSubject", QStringLiteral("Short description:"), language);
}

QString BugReporterTexts::kTabPanelApplicationDetails(const QString& language) {
    // The three kTabPanel defaults carry no colon, unlike the field labels, so they can stand
    // alone as titles.
    return lookup("kTabPanelApplicationDetails", QStringLiteral("Application details"), language);
}

QString BugReporterTexts::kTabPanelDescription(const QString& language) {
    return lookup("kTabPanelDescription", QStringLiteral("Description"), language);
}

QString BugReporterTexts::kTabPanelYourDetails(const QString& language) {
    return lookup("kTabPanelYourDetails", QStringLiteral("Your details"), language);
}

}  // namespace BugReporter
