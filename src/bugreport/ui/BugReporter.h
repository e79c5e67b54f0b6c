#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "bugreport/BugReporterTexts.h"
#include "bugreport/ReportUpload.h"
#include "bugreport/RuntimeException.h"
#include "platform/BackgroundWork.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace BugReporter {

// The report form: what happened, what the member was doing, their details
// and the diagnostics, sent to the maker's report service or saved to a
// file. A new form is made for every report and shown modally by one of
// the three entry points.
class BugReporter : public QDialog, public BugReporterTexts {
    Q_OBJECT

public:
    // ---- Entry points; each returns when the form has closed.
    // After a crash: the message (the crash's reason) and the crashed
    // process's backtrace, if it has one.
    static void ShowExceptionReporter(const QString& message, const QStringList& stackLines);
    static void showBugReport();
    static void showFeatureRequest();
    // An exception nothing caught. On the main thread it shows the form
    // for it; on any other thread it keeps the exception and replays it on
    // the main thread as soon as its event loop runs. True: handled (false
    // only without an application).
    static bool UnhandledException(const RuntimeException& error);
    // The full class name of an exception, as the report shows it.
    static QString GetExceptionName(const RuntimeException& error);

    // ---- Seams. Each empty function restores the real one.
    // The log the report carries; by default the engine's in-memory log.
    static void setLogSource(std::function<QStringList()> source);
    // The save dialog: the chosen path, or "" when the member cancels.
    static void setSaveChooser(std::function<QString(QWidget* parent, const QString& proposedName)> chooser);
    // Whether the Alt key is held down right now.
    static void setAltKeyState(std::function<bool()> altDown);
    // The form being shown (the latest one made), or nullptr.
    static BugReporter* current();

    BugReporter();
    ~BugReporter() override;

    // Where a form goes on a screen whose free area is `available`: the
    // rectangle's size is the form's (its design size, smaller only on a
    // screen too small for it) and its top-left corner the frame's. The
    // frame, title bar included, lies wholly in the area and is centred in
    // it where it fits.
    static QRect formPlacement(const QRect& available);

    // ---- Form state
    QStringList BackTraceLines;
    bool HaveInternet = false;
    QString iDetails;
    QString ReasonText;

    // ---- Controls
    QLabel* Status() const { return Status_; }
    QPushButton* SendButton() const { return SendButton_; }
    QPushButton* CancelButton() const { return CancelButton_; }
    QTimer* Timer1() const { return Timer1_; }
    QTimer* AutoSendTimer() const { return AutoSendTimer_; }
    QTabWidget* Tab() const { return Tab_; }
    QPlainTextEdit* iDescription() const { return iDescription_; }
    QLabel* StaticText4() const { return StaticText4_; }
    QLabel* StepLabel() const { return StepLabel_; }
    QPlainTextEdit* iSteps() const { return iSteps_; }
    QLabel* Reason() const { return Reason_; }
    QLineEdit* iName() const { return iName_; }
    QLabel* LabelName() const { return LabelName_; }
    QLineEdit* iCompany() const { return iCompany_; }
    QLabel* LabelCompany() const { return LabelCompany_; }
    QLineEdit* iEmail() const { return iEmail_; }
    QLabel* LabelEmail() const { return LabelEmail_; }
    QLineEdit* iComputer() const { return iComputer_; }
    QLabel* LabelComputer() const { return LabelComputer_; }
    QLineEdit* iProduct() const { return iProduct_; }
    QLabel* LabelProduct() const { return LabelProduct_; }
    QComboBox* iClassification() const { return iClassification_; }
    QLabel* LabelClassification() const { return LabelClassification_; }
    QLabel* LabelComment() const { return LabelComment_; }
    QPlainTextEdit* iComment() const { return iComment_; }

    // ---- Behaviour
    // The connectivity vote: "Send" when three of the five hosts resolve.
    void CheckSending();
    QStringList MakeReport() const;
    void SetDetails(const RuntimeException* exception);
    void SetClassificationBugReport();
    void SetClassificationFeatureRequest();
    void DisableSteps();
    void DoSend();
    void DoSave();
    // True while an upload is under way.
    bool Uploading() const { return upload_.isValid(); }

    // ---- Handlers
    void SendButton_Action();
    void CancelButton_Action();
    void Timer1_Action();
    void AutoSendTimer_Action();
    void Tab_Change();
    void sock_Connected();
    void sock_Error(const UploadOutcome& outcome);
    void sock_PageReceived(const UploadOutcome& outcome);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placement;

    // Replays the exception kept by UnhandledException off the main thread.
    static void UnhandledExceptionTimerAction();

    void Layout();
    void CreateControls();
    void OpenControls();
    void place(QWidget* control, QWidget* page, int left, int top, int width, int height, int anchors);
    void relayout();
    bool saveWanted() const;
    // Shows text in a box that belongs to the form.
    void tell(const QString& text);

    std::vector<Placement> placements_;
    // Boxes and dialogs of the form that are open now.
    int dialogsOpen_ = 0;
    platform::BackgroundWork::Handle upload_;

    QLabel* Status_ = nullptr;
    QPushButton* SendButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QTimer* Timer1_ = nullptr;
    QTimer* AutoSendTimer_ = nullptr;
    QTabWidget* Tab_ = nullptr;
    QWidget* descriptionPage_ = nullptr;
    QWidget* detailsPage_ = nullptr;
    QPlainTextEdit* iDescription_ = nullptr;
    QLabel* StaticText4_ = nullptr;
    QLabel* StepLabel_ = nullptr;
    QPlainTextEdit* iSteps_ = nullptr;
    QLabel* Reason_ = nullptr;
    QLineEdit* iName_ = nullptr;
    QLabel* LabelName_ = nullptr;
    QLineEdit* iCompany_ = nullptr;
    QLabel* LabelCompany_ = nullptr;
    QLineEdit* iEmail_ = nullptr;
    QLabel* LabelEmail_ = nullptr;
    QLineEdit* iComputer_ = nullptr;
    QLabel* LabelComputer_ = nullptr;
    QLineEdit* iProduct_ = nullptr;
    QLabel* LabelProduct_ = nullptr;
    QComboBox* iClassification_ = nullptr;
    QLabel* LabelClassification_ = nullptr;
    QLabel* LabelComment_ = nullptr;
    QPlainTextEdit* iComment_ = nullptr;
};

}  // namespace BugReporter
