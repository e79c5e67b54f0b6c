/*
 * Offers the report form's wording as static functions that return a QString by value, so a caller
 * needs no object and holds no reference into shared text. Each one passes its language argument
 * on to a single helper in the source file, which builds the key and asks the text store. The
 * class has no data members, so inheriting it brings in names but no state.
 */
#pragma once

#include <QString>

namespace BugReporter {

// The report form's localisable texts, looked up under "BugReporter." and
// the constant's name. Only the default texts exist, so each gives its
// default unless a translation was registered. The form class inherits
// these, so they read as BugReporter::BugReporter::kSend() as well.
class BugReporterTexts {
public:
    // The {} default builds an empty QString for the call, so a caller can leave the argument out;
    // a language code given instead is passed on unchanged. This holds for every function below.
    static QString kBugReporterTitle(const QString& language = {});
    static QString kCancel(const QString& language = {});
    static QString kClassification(const QString& language = {});
    // From here to kClassificationWish each function gives one choice, while kClassification above
    // gives the label, colon included.
    static QString kClassificationApplicationFreezed(const QString& language = {});
    static QString kClassificationBug(const QString& language = {});
    static QString kClassificationCrash(const QString& language = {});
    static QString kClassificationDataLoss(const QString& language = {});
    static QString kClassificationFeatureOrder(const QString& language = {});
    static QString kClassificationFeatureRequest(const QString& language = {});
    static QString kClassificationImportantBug(const QString& language = {});
    static QString kClassificationNotSet(const QString& language = {});
    static QString kClassificationPerformance(const QString& language = {});
    static QString kClassificationSecurityProblem(const QString& language = {});
    static QString kClassificationUsability(const QString& language = {});
    static QString kClassificationUserInterface(const QString& language = {});
    static QString kClassificationWish(const QString& language = {});
    static QString kCompanyLabel(const QString& language = {});
    static QString kComputer(const QString& language = {});
    static QString kContinueExplanation(const QString& language = {});
    static QString kContinueLabel(const QString& language = {});
    static QString kContinueQuestion(const QString& language = {});
    static QString kDescription(const QString& language = {});
    static QString kEmailLabel(const QString& language = {});
    static QString kFailedToCreateTextFile(const QString& language = {});
    static QString kFeatureRequest(const QString& language = {});
    // The default contains a bare % where the recipient belongs, and no function here fills it in.
    static QString kFileSaved(const QString& language = {});
    static QString kInternetTrouble(const QString& language = {});
    static QString kNameLabel(const QString& language = {});
    static QString kProblemDescription(const QString& language = {});
    static QString kProduct(const QString& language = {});
    static QString kquitLabel(const QString& language = {});
    // One of four opening texts, for a bug report, a crash, an exception and a feature request.
    // Nothing here knows why the form is shown, so picking the right one is up to the caller.
    static QString kReasonBugReport(const QString& language = {});
    static QString kReasonCrash(const QString& language = {});
    static QString kReasonException(const QString& language = {});
    static QString kReasonFeature(const QString& language = {});
    static QString kReproduce(const QString& language = {});
    static QString kSave(const QString& language = {});
    static QString kSend(const QString& language = {});
    static QString kShowdetails(const QString& language = {});
    static QString kSubject(const QString& language = {});
    static QString kTabPanelApplicationDetails(const QString& language = {});
    static QString kTabPanelDescription(const QString& language = {});
    static QString kTabPanelYourDetails(const QString& language = {});
};

}  // namespace BugReporter
