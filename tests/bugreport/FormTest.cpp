#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "EventWait.h"
#include "ScopedVariable.h"
#include "ScriptedResponder.h"
#include "StandinProcess.h"
#include "TempDataHome.h"
#include "bugreport/CrashHooks.h"
#include "bugreport/ReachabilityVote.h"
#include "bugreport/ReportText.h"
#include "bugreport/RuntimeException.h"
#include "bugreport/ui/BugReporter.h"
#include "core/AppSettings.h"
#include "core/StatusMenu.h"
#include "platform/AppLog.h"
#include "platform/BackgroundWork.h"
#include "support/LoopbackSockets.h"
#include "ui/UiWindows.h"

namespace BugReporter {
namespace {

// The ending shared by the refused and the unreachable upload; the tests put the differing first
// sentence in front of it.
const QString kUploadFailedTail =
    QStringLiteral("\n\nPlease click OK to save the report to a local file then send it to us manually.");

using testing_support::ScopedVariable;

// Holds the values the form's hooks read, and the records they leave for the tests. Hooks look at
// the members when they are called, not when they are set, so a test may change savePath, log or
// altDown while a form is open.
class Form : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(standin.isRunning()) << standin.errorText().toStdString();
        // Online is the starting state; a test that wants the save path calls voteAnswers again
        // before it opens a form.
        voteAnswers(5);
        BugReporter::setLogSource([this] { return log; });
        // The name is recorded before the path is returned, so the size of proposedNames counts
        // how often a save was offered, cancelled ones included. An empty savePath plays the
        // member cancelling.
        BugReporter::setSaveChooser([this](QWidget*, const QString& proposed) {
            proposedNames << proposed;
            return savePath;
        });
        BugReporter::setAltKeyState([this] { return altDown.load(); });
        // Just the message text is kept, in order, so tests can compare logged as a plain list.
        platform::AppLog::setWriter(
            [this](const QString&, const QString& message, bool) { logged << message; });
    }
    // The hooks captured this fixture, which is destroyed after the test; one left in place would
    // have a later form call into a dead object.
    void TearDown() override {
        BugReporter::setLogSource({});
        BugReporter::setSaveChooser({});
        BugReporter::setAltKeyState({});
        setHostLookup({});
        platform::AppLog::setWriter({});
    }

    // The first `count` of the five vote hosts resolve.
    void voteAnswers(int count) {
        // The counter runs on from form to form and the modulo starts each group of five afresh.
        // With count 3, lookups 0, 1 and 2 resolve while 3 and 4 fail, and lookup 5 begins again
        // at 0. This holds as long as a form asks exactly five times.
        setHostLookup([this, count](const QString&) { return lookups++ % 5 < count; });
    }

    // Opens a form through entry and runs whileOpen inside its modal loop;
    // a form still open afterwards is cancelled. False when no form showed.
    bool run(const std::function<void()>& entry, const std::function<void(BugReporter&)>& whileOpen) {
        // The timer is queued before entry() because entry() blocks; it fires once the form's own
        // loop turns. The lambda may refer to locals here, as they stay alive while entry() runs.
        bool shown = false;
        QTimer::singleShot(0, [&] {
            BugReporter* form = BugReporter::current();
            // Without a visible form the callback is skipped and shown stays false, so the
            // caller's EXPECT_TRUE fails instead of the checks passing unseen.
            if (form == nullptr || !form->isVisible()) return;
            shown = true;
            whileOpen(*form);
            // Asks current() again, since whileOpen may already have closed the form. One left
            // open would keep entry() from returning.
            if (BugReporter::current() != nullptr && BugReporter::current()->isVisible())
                BugReporter::current()->reject();
        });
        entry();
        return shown;
    }

    // Waits for the form to be hidden, not destroyed, so a callback can still read its result and
    // status text afterwards.
    static ::testing::AssertionResult waitClosed(BugReporter& form) {
        return testing_support::waitUntil([&] { return !form.isVisible(); }, testing_support::kEventWaitMs);
    }

    // A file that cannot be opened gives the same empty string as an empty file; callers compare
    // with text that is not empty, so a missing file still fails them.
    QString readSaved() const {
        QFile file(savePath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    testing_support::TempDataHome dataHome;
    testing_support::StandinProcess standin;
    testing_support::ScopedStandinEnvironment environment{standin};
    testing_support::ScopedScriptedResponder boxes;
    QTemporaryDir saveFolder;
    // Needs saveFolder to be constructed already, so it must stay below it.
    QString savePath = QDir(saveFolder.path()).filePath(QStringLiteral("Report.txt"));
    QStringList proposedNames;
    QStringList log = {QStringLiteral("[2026-01-01 10:00:00] first line"),
                       QStringLiteral("[2026-01-01 10:00:01] second line")};
    QStringList logged;
    std::atomic<bool> altDown{false};
    // Counts the lookups made, both to pick the answers in voteAnswers and to check how many hosts
    // a form asked.
    int lookups = 0;
};

TEST_F(Form, TheMenuEntriesOpenABugReportAndAFeatureRequest) {
    // Installed for this test; the last statement takes it away again so that later tests start
    // without it.
    core::setEngineWindows(std::make_shared<ui::UiWindows>());
    core::StatusMenu menu;
    menu.build();
    // Finds an entry by tag, not position or caption. An unknown tag gives a null pointer, which
    // is why both entries are asserted before Event_Action() is called through them.
    auto item = [&](int tag) {
        for (const auto& entry : menu.Items())
            if (entry->tag == tag) return entry;
        return std::shared_ptr<core::vlMenuItem>();
    };
    ASSERT_TRUE(item(core::StatusMenu::ReportBug) && item(core::StatusMenu::RequestFeature));

    EXPECT_TRUE(run(
        [&] { item(core::StatusMenu::ReportBug)->Event_Action(); },
        [](BugReporter& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("BugReporter"));
            EXPECT_EQ(form.Reason()->text(), QStringLiteral("Please enter your bug report in this form:"));
            // A plain bug report has no reason of its own. The details begin with ReasonText
            // followed by two line breaks, so here they start with the bare breaks, and for a
            // feature request with "Feature Request" and then the breaks.
            EXPECT_EQ(form.ReasonText, QString());
            EXPECT_EQ(form.iClassification()->count(), 11);
            EXPECT_EQ(form.iClassification()->currentIndex(), 0);
            EXPECT_EQ(form.StaticText4()->text(), QStringLiteral("Description:"));
            EXPECT_TRUE(form.iSteps()->isVisible());
            EXPECT_EQ(form.Tab()->tabText(0), QStringLiteral("Description"));
            EXPECT_EQ(form.Tab()->tabText(1), QStringLiteral("Your details"));
            EXPECT_EQ(form.SendButton()->text(), QStringLiteral("Send"));
            EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Cancel"));
            EXPECT_TRUE(form.iDetails.startsWith(QStringLiteral("\r\n\r\nCurrent date: ")));
            EXPECT_TRUE(form.iCompany()->text().isEmpty() && !form.iCompany()->isReadOnly());
            const QStringList report = form.MakeReport();
            // Entry 0 is still selected, and it leaves the classification line with nothing after
            // its label.
            EXPECT_EQ(report[6], QStringLiteral("Classification: "));
            // The log closes the report: its heading, the two lines from the hook, then one empty
            // entry.
            EXPECT_EQ(report.mid(report.size() - 4), (QStringList{"Log: ", "[2026-01-01 10:00:00] first line",
                                                                  "[2026-01-01 10:00:01] second line", ""}));
        }));

    EXPECT_TRUE(run([&] { item(core::StatusMenu::RequestFeature)->Event_Action(); },
                    [](BugReporter& form) {
                        EXPECT_EQ(form.Reason()->text(),
                                  QStringLiteral("Please enter your feature request here:"));
                        EXPECT_EQ(form.StaticText4()->text(), QStringLiteral("Your feature request:"));
                        EXPECT_EQ(form.ReasonText, QStringLiteral("Feature Request"));
                        EXPECT_TRUE(form.iDetails.startsWith(QStringLiteral("Feature Request\r\n\r\n")));
                        EXPECT_FALSE(form.iSteps()->isVisible());
                        EXPECT_FALSE(form.StepLabel()->isVisible());
                        // The hidden steps field is filled in, not left out, so the report keeps
                        // its "Steps:" block for a feature request too.
                        EXPECT_EQ(form.iSteps()->toPlainText(), QStringLiteral("n/a"));
                        EXPECT_EQ(form.iDescription()->height(), 269);
                        EXPECT_EQ(form.iClassification()->count(), 4);
                        EXPECT_EQ(form.iClassification()->itemText(1), QStringLiteral("Wish"));
                        // Putting "n/a" into the steps was not the member's edit.
                        EXPECT_TRUE(form.AutoSendTimer()->isActive());
                        const QStringList report = form.MakeReport();
                        // Found by its heading. If that were missing, indexOf would give -1 and
                        // mid(-1, 3) at most two entries, so the comparison with three would fail.
                        const qsizetype steps = report.indexOf(QStringLiteral("Steps:"));
                        EXPECT_EQ(report.mid(steps, 3), (QStringList{"Steps:", "n/a", ""}));
                    }));
    core::setEngineWindows({});
}

TEST_F(Form, OnePressSendsTheReportToTheStandinAndCloses) {
    QStringList sent;
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        // A line break and characters outside ASCII make the byte comparison below
                        // cover the encoding as well as the wording.
                        form.iDescription()->setPlainText(
                            QStringLiteral("It broke\r\nwhile I typed é \xF0\x9F\x98\x80"));
                        form.iClassification()->setCurrentIndex(2);
                        // Taken after the edits and right before the press, so these are the lines
                        // the upload has to carry.
                        sent = form.MakeReport();
                        QTest::mouseClick(form.SendButton(), Qt::LeftButton);
                        EXPECT_TRUE(waitClosed(form));
                        EXPECT_EQ(form.result(), QDialog::Accepted);
                        EXPECT_TRUE(form.Status()->text().startsWith(QStringLiteral("Page Received: 200")));
                    }));
    const QJsonArray reports = standin.reports();
    ASSERT_EQ(reports.size(), 1);
    // Compares UTF-8 bytes, after passing the form's lines through joinedReport, so a changed line
    // break or character shows up as a difference.
    EXPECT_EQ(reports[0].toObject()["text"].toString().toUtf8(), joinedReport(sent));
    EXPECT_EQ(reports[0].toObject()["reason"].toString(), QString());
    // A send that succeeds is silent: no message box and no offer to save.
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_TRUE(proposedNames.isEmpty());
}

// The pairs sit on both sides of the threshold, 3 giving "Send" and 2 giving "Save...", and at its
// ends, 0 and 5.
TEST_F(Form, TheVoteNeedsThreeOfFiveHosts) {
    for (const auto& [answering, caption] :
         {std::pair{3, "Send"}, std::pair{2, "Save..."}, std::pair{0, "Save..."}, std::pair{5, "Send"}}) {
        voteAnswers(answering);
        // Starts the count again for this form, so the check for five below is not a running
        // total, and the first lookup is the one that resolves first.
        lookups = 0;
        EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                        [&](BugReporter& form) {
                            EXPECT_EQ(form.SendButton()->text(), QString::fromLatin1(caption)) << answering;
                            EXPECT_EQ(form.HaveInternet, answering >= 3);
                        }));
        // With 3 or 5 answering, the first three lookups already settle the vote, yet the
        // remaining two are still made.
        EXPECT_EQ(lookups, 5);
    }
}

TEST_F(Form, OfflineThePressSavesAnOwnerOnlyFileWithTheSameLines) {
    voteAnswers(2);
    QStringList lines;
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        EXPECT_EQ(form.SendButton()->text(), QStringLiteral("Save..."));
                        // Built just before the press, so the file can be compared line by line
                        // with what the form would have sent.
                        lines = form.MakeReport();
                        form.SendButton()->click();
                        EXPECT_TRUE(waitClosed(form));
                    }));
    EXPECT_EQ(proposedNames, QStringList{"Report.txt"});
    // The lines are joined by a single '\n' with one more at the end. As the report's last entry
    // is empty, the file ends in two: one after the last log line and one after the empty entry.
    EXPECT_EQ(readSaved(), lines.join('\n') + '\n');
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(savePath).constData(), &status), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(boxes->texts(), QStringList{"The file was saved.\n\nPlease email it to " +
                                          core::supportEmail() + ". Thank you."});
    EXPECT_TRUE(standin.reports().isEmpty());
}

TEST_F(Form, AReplyThatIsNotOkIsLoggedReportedAndSaved) {
    // The report's log as the engine keeps it: every line logged so far.
    BugReporter::setLogSource([this] { return log + logged; });
    // The status is 200 on purpose: the reply's text decides whether the report was accepted, so a
    // successful status with other text still counts as a refusal.
    ASSERT_TRUE(standin.failNext(1, 200, "Nope, not stored"));
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        form.SendButton()->click();
                        EXPECT_TRUE(waitClosed(form));
                        EXPECT_EQ(form.Status()->text(), QStringLiteral("Page Received: 200"));
                    }));
    // The fixed message and the service's own reply are logged as two separate lines, in this
    // order.
    EXPECT_EQ(logged, (QStringList{"Bad response from bug reporting system", "Nope, not stored"}));
    ASSERT_EQ(boxes->texts().size(), 2);
    // The error box comes first and the save's confirmation second, so the member learns why a
    // file is being written.
    EXPECT_EQ(boxes->texts()[0], "Automated reporting system returned an error." + kUploadFailedTail);
    EXPECT_TRUE(boxes->texts()[1].startsWith(QStringLiteral("The file was saved.")));
    // The saved report was built again and holds the lines logged about the refusal.
    EXPECT_TRUE(readSaved().endsWith(QStringLiteral("\nLog: \n") + log.join('\n') +
                                     QStringLiteral("\nBad response from bug reporting system\n"
                                                    "Nope, not stored\n\n")))
        << readSaved().toStdString();
    EXPECT_TRUE(standin.reports().isEmpty());
}

TEST_F(Form, AnOkReplyWithAnErrorStatusStillCloses) {
    // The reverse of the refusal test: a failing status whose text begins with "ok" counts as
    // accepted, with no box, nothing logged and no save.
    ASSERT_TRUE(standin.failNext(1, 500, "ok, thanks"));
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        form.SendButton()->click();
                        EXPECT_TRUE(waitClosed(form));
                    }));
    EXPECT_TRUE(boxes->texts().isEmpty());
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(Form, AnUnreachableHostShowsTheErrorAndSaves) {
    const ScopedVariable url(
        "QUORVANE_REPORT_URL",
        QByteArray("http://127.0.0.1:") + QByteArray::number(testing_support::unusedLoopbackPort()));
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        form.SendButton()->click();
                        EXPECT_TRUE(waitClosed(form));
                        EXPECT_EQ(form.Status()->text(), QStringLiteral("Error: 7"));
                    }));
    ASSERT_EQ(boxes->texts().size(), 2);
    EXPECT_EQ(boxes->texts()[0],
              "An error was encountered connecting to the automated reporting system." + kUploadFailedTail);
    // The failed send still leaves the member with a file, as the text in the first box promises.
    EXPECT_TRUE(QFile::exists(savePath));
}

TEST_F(Form, AnUnknownHostMakesLaterPressesSave) {
    savePath.clear();  // the member cancels the save dialog
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        // The outcome is made by hand and passed straight to sock_Error, so the
                        // test needs no lookup of a name that does not exist.
                        UploadOutcome notFound;
                        notFound.kind = UploadOutcome::Kind::HostNotFound;
                        form.sock_Error(notFound);
                        // The form now counts as offline, and because the save was cancelled it
                        // stays open for another press.
                        EXPECT_FALSE(form.HaveInternet);
                        EXPECT_TRUE(form.isVisible());
                        // The caption follows HaveInternet a little later, not within the call, so
                        // it is waited for.
                        EXPECT_TRUE(testing_support::waitUntil(
                            [&] { return form.SendButton()->text() == QStringLiteral("Save..."); },
                            testing_support::kEventWaitMs));
                        form.SendButton()->click();
                        // One offer came from the error itself and one from this press, which went
                        // to the save without trying to upload.
                        EXPECT_EQ(proposedNames.size(), 2);
                    }));
    // The single box is the one about the connection; cancelling a save adds none.
    EXPECT_EQ(boxes->texts(), QStringList{BugReporterTexts::kInternetTrouble()});
}

TEST_F(Form, ASaveThatCannotBeWrittenKeepsTheFormOpen) {
    voteAnswers(0);
    // A folder stands where the file would go.
    ASSERT_TRUE(QDir().mkpath(savePath));
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        form.SendButton()->click();
                        EXPECT_TRUE(form.isVisible());
                        // The second way a write fails: the folder does not exist. The chooser
                        // reads savePath on each press, so the open form picks up the change.
                        savePath = QDir(saveFolder.path()).filePath(QStringLiteral("missing/Report.txt"));
                        form.SendButton()->click();
                        EXPECT_TRUE(form.isVisible());
                    }));
    // One box for each failed write. The form stays open both times, so what the member typed is
    // not lost and another place can be chosen.
    EXPECT_EQ(boxes->texts(),
              (QStringList{"Impossible de créé un fichier texte.", "Impossible de créé un fichier texte."}));
}

// Every box and the save dialog that the form opens belong to the form, so
// they show above it: a modal box kept under the form, which stays on top,
// would leave the member with a form that answers nothing.
TEST_F(Form, EveryBoxAndTheSaveDialogTheFormOpensBelongToIt) {
    // One way to reach the form's boxes. arrange runs right before the form opens, and boxes is
    // the number of boxes expected, counting the confirmation after a successful save: the failed
    // sends give an error and a confirmation, the failed write an error alone.
    struct Case {
        const char* path;
        std::function<void()> arrange;
        int boxes;
    };
    const QByteArray unreachable =
        QByteArray("http://127.0.0.1:") + QByteArray::number(testing_support::unusedLoopbackPort());
    const Case cases[] = {
        {"a send that cannot connect, then the save", [&] { qputenv("QUORVANE_REPORT_URL", unreachable); },
         2},
        {"a send the service refuses, then the save", [&] { ASSERT_TRUE(standin.failNext(1, 200, "no")); },
         2},
        {"a save that cannot be written",
         [&] {
             // This case stands last because its offline vote and its savePath are not set back
             // between rounds; a send case after it would never upload.
             voteAnswers(0);
             savePath = QDir(saveFolder.path()).filePath(QStringLiteral("missing/Report.txt"));
         },
         1},
    };
    const QByteArray serviceUrl = qgetenv("QUORVANE_REPORT_URL");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The wait below compares the total number of boxes, so those of the round before must go.
        boxes->clear();
        std::vector<QWidget*> saveParents;
        // Refers to this round's saveParents; the next round replaces it and TearDown empties it,
        // so it is not called once the vector is gone.
        BugReporter::setSaveChooser([&](QWidget* parent, const QString&) {
            saveParents.push_back(parent);
            return savePath;
        });
        c.arrange();
        EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                        [&](BugReporter& form) {
                            form.SendButton()->click();
                            // The upload finishes after click() has returned, so the boxes are
                            // waited for. A failed ASSERT leaves this callback alone, and run()
                            // still closes the form.
                            ASSERT_TRUE(testing_support::waitUntil(
                                [&] { return boxes->shown().size() == size_t(c.boxes); },
                                testing_support::kEventWaitMs))
                                << boxes->texts().join('|').toStdString();
                            for (const auto& box : boxes->shown())
                                EXPECT_EQ(box.owner, &form) << box.text.toStdString();
                            // Comparing the whole list checks two things: the save was offered
                            // exactly once, and its parent is the form.
                            EXPECT_EQ(saveParents, std::vector<QWidget*>{&form});
                        }));
        qputenv("QUORVANE_REPORT_URL", serviceUrl);
    }
}

// The save dialog the member sees is the form's own and stays on top with it.
TEST_F(Form, TheSaveDialogIsTheFormsAndStaysOnTopWithIt) {
    voteAnswers(0);
    // With no chooser set the form opens its real dialog, which is what this test has to look at.
    BugReporter::setSaveChooser({});
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        bool seen = false;
                        QWidget* parent = nullptr;
                        bool onTop = false;
                        // Queued before the press because click() does not return while the dialog
                        // is open; the timer fires inside the dialog's own loop.
                        QTimer::singleShot(0, [&] {
                            QWidget* dialog = QApplication::activeModalWidget();
                            // If no dialog came up, seen stays false and the ASSERT after the
                            // press reports it.
                            if (dialog == nullptr || dialog == &form) return;
                            seen = true;
                            parent = dialog->parentWidget();
                            onTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                            // Closing the dialog counts as cancelling: click() returns, the form
                            // stays open and no box appears.
                            dialog->close();
                        });
                        form.SendButton()->click();
                        ASSERT_TRUE(seen);
                        EXPECT_EQ(parent, &form);
                        EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                        EXPECT_TRUE(onTop);
                        EXPECT_TRUE(form.isVisible());
                    }));
    EXPECT_TRUE(boxes->texts().isEmpty());
}

TEST_F(Form, ASecondPressWhileUploadingSendsNothingMore) {
    // Holds the reply back for 1500 ms, so the further presses fall within the first upload.
    ASSERT_TRUE(standin.stallNext(1, 1500));
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        form.SendButton()->click();
                        // Shows that click() returned with the upload still running; otherwise the
                        // two presses below would test nothing.
                        EXPECT_TRUE(form.Uploading());
                        form.SendButton()->click();
                        form.SendButton()->click();
                        EXPECT_TRUE(waitClosed(form));
                    }));
    EXPECT_EQ(standin.reports().size(), 1);
    // The extra presses do not turn into a save either.
    EXPECT_TRUE(proposedNames.isEmpty());
}

TEST_F(Form, HoldingAltShowsAndDoesSave) {
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        altDown = true;
                        // The form notices the key by itself, with no key event sent to it, so the
                        // new caption is waited for, in both directions.
                        EXPECT_TRUE(testing_support::waitUntil(
                            [&] { return form.SendButton()->text() == QStringLiteral("Save..."); },
                            testing_support::kEventWaitMs));
                        altDown = false;
                        EXPECT_TRUE(testing_support::waitUntil(
                            [&] { return form.SendButton()->text() == QStringLiteral("Send"); },
                            testing_support::kEventWaitMs));
                        // No events run between this and the press, so the caption has had no
                        // chance to change: the press has to ask for the key state itself.
                        altDown = true;
                        // The cancelled save keeps the form open, and run() closes it.
                        savePath.clear();
                        form.SendButton()->click();
                        EXPECT_EQ(proposedNames.size(), 1);
                    }));
    EXPECT_TRUE(standin.reports().isEmpty());
}

TEST_F(Form, TheAutomaticSendFiresOnceUnlessTheMemberEdits) {
    // Shortens the delay to 200 ms for the whole test, so the waits below can be short too.
    const ScopedVariable shortly("QUORVANE_REPORT_AUTOSEND_MS", "200");
    // The callback touches nothing; the timer alone presses Send and closes the form.
    EXPECT_TRUE(
        run([] { BugReporter::showBugReport(); }, [&](BugReporter& form) { EXPECT_TRUE(waitClosed(form)); }));
    EXPECT_EQ(standin.reports().size(), 1);

    for (const char* edit : {"description", "steps", "tab"}) {
        EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                        [&](BugReporter& form) {
                            if (QByteArray(edit) == "description") QTest::keyClicks(form.iDescription(), "x");
                            if (QByteArray(edit) == "steps") QTest::keyClicks(form.iSteps(), "x");
                            if (QByteArray(edit) == "tab") form.Tab()->setCurrentIndex(1);
                            // The edit stops the timer at once, not when it comes due.
                            EXPECT_FALSE(form.AutoSendTimer()->isActive()) << edit;
                            // The wait is expected to run out: 600 ms is three times the delay,
                            // long enough for a timer still running to have closed the form.
                            EXPECT_FALSE(QTest::qWaitFor([&] { return !form.isVisible(); }, 600)) << edit;
                        }));
    }
    // Typing in another field does not stop it.
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        QTest::keyClicks(form.iComment(), "x");
                        EXPECT_TRUE(waitClosed(form));
                    }));
    // The first form and this last one. The three edited forms sent nothing.
    EXPECT_EQ(standin.reports().size(), 2);
}

// The automatic send comes due while a box or the save dialog of the form is
// open (the member pressed Send and is reading why it failed): it does not
// press Send behind the member's back, which would upload again and stack a
// second save dialog over the open box.
TEST_F(Form, TheAutomaticSendPressesNothingWhileABoxOfTheFormIsOpen) {
    const ScopedVariable url(
        "QUORVANE_REPORT_URL",
        QByteArray("http://127.0.0.1:") + QByteArray::number(testing_support::unusedLoopbackPort()));
    // Long enough for the press to fail and open its box first, short enough to come due while
    // that box or the save dialog is still open.
    const ScopedVariable shortly("QUORVANE_REPORT_AUTOSEND_MS", "300");
    const auto waitForTheAutomaticSend = [](const char* where) {
        BugReporter* form = BugReporter::current();
        // The timer is inactive once it has fired, so this returns when the automatic send has
        // come due.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !form->AutoSendTimer()->isActive(); },
                                               testing_support::kEventWaitMs))
            << where;
        // Lets work queued by the timer run before the check, so an upload it started would be
        // seen.
        QCoreApplication::processEvents();
        EXPECT_FALSE(form->Uploading()) << where;
    };
    for (const char* where : {"box", "save dialog"}) {
        boxes->clear();
        int saveDialogs = 0;
        // Counts before it waits, so a second save dialog stacked on the first would raise the
        // total as well.
        BugReporter::setSaveChooser([&](QWidget*, const QString&) {
            ++saveDialogs;
            if (QByteArray(where) == "save dialog") waitForTheAutomaticSend(where);
            return savePath;
        });
        // The next box is the connection error, which opens ahead of the save dialog, so the timer
        // comes due under the first thing the member reads.
        if (QByteArray(where) == "box") boxes->whileNextBoxOpen([&] { waitForTheAutomaticSend(where); });
        EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                        [&](BugReporter& form) {
                            form.SendButton()->click();
                            EXPECT_TRUE(waitClosed(form)) << where;
                        }));
        EXPECT_EQ(saveDialogs, 1) << where;
        // The connection error and the save's confirmation; a second upload behind the member's
        // back would add more.
        EXPECT_EQ(boxes->texts().size(), 2) << where << ": " << boxes->texts().join('|').toStdString();
    }
}

TEST_F(Form, EscapeCancelsAndReturnDoesNotSend) {
    EXPECT_TRUE(run([] { BugReporter::showBugReport(); },
                    [&](BugReporter& form) {
                        // The name field is on the second page and must be showing to take the
                        // focus.
                        form.Tab()->setCurrentIndex(1);
                        form.iName()->setFocus();
                        // Return in a dialog normally presses its default button; here it must
                        // neither send nor close the form.
                        QTest::keyClick(form.iName(), Qt::Key_Return);
                        EXPECT_TRUE(form.isVisible());
                        EXPECT_FALSE(form.Uploading());
                        // Sent to the form itself; it closes with Rejected, just as run() ends a
                        // form by reject().
                        QTest::keyClick(&form, Qt::Key_Escape);
                        EXPECT_TRUE(waitClosed(form));
                        EXPECT_EQ(form.result(), QDialog::Rejected);
                    }));
    EXPECT_TRUE(standin.reports().isEmpty());
}

TEST_F(Form, ControlsFollowTheirAnchorsWhenTheFormGrows) {
    EXPECT_TRUE(
        run([] { BugReporter::showBugReport(); },
            [&](BugReporter& form) {
                EXPECT_EQ(form.minimumSize(), QSize(600, 500));
                // Positions at the smallest size, 600 by 500. The form then grows by 200 each way,
                // so a control tied to the right and bottom edges moves by 200 and keeps its size:
                // Send goes from 485, 460 to 685, 660.
                EXPECT_EQ(form.SendButton()->geometry(), QRect(485, 460, 95, 20));
                EXPECT_EQ(form.iDescription()->mapTo(&form, QPoint(0, 0)), QPoint(40, 134));
                form.resize(800, 700);
                // Lets the resize take effect before the positions are read.
                QCoreApplication::processEvents();
                EXPECT_EQ(form.SendButton()->geometry(), QRect(685, 660, 95, 20));
                EXPECT_EQ(form.CancelButton()->geometry(), QRect(578, 660, 95, 20));
                // Tied to the top left, so it stays at 460 while the buttons move down.
                EXPECT_EQ(form.Status()->geometry(), QRect(20, 460, 346, 20));
                // Stretches with the form and keeps a margin of 20 on both sides: 800 less 40 is
                // 760.
                EXPECT_EQ(form.Tab()->geometry(), QRect(20, 14, 760, 634));
                // Positions are mapped to the form, since the field lies inside the tab. Its top
                // left stays at 40, 134 and its width is 800 less 40 on either side, 720.
                EXPECT_EQ(QRect(form.iDescription()->mapTo(&form, QPoint(0, 0)), form.iDescription()->size()),
                          QRect(40, 134, 720, 336));
                EXPECT_EQ(QRect(form.iSteps()->mapTo(&form, QPoint(0, 0)), form.iSteps()->size()),
                          QRect(40, 514, 720, 117));
                EXPECT_EQ(form.Reason()->width(), 720);
                EXPECT_EQ(form.Reason()->height(), 35);
            }));
}

TEST_F(Form, TheCrashEntryDescribesTheCrash) {
    // Set aside first so that the check after the form closes means something: the crash entry has
    // to have given the reserve up.
    setAsideMemoryReserve();
    ASSERT_TRUE(holdsMemoryReserve());
    // With no backtrace given, the details carry an exception raised just to get a stack trace,
    // and the "System Backtrace:" part is left out.
    EXPECT_TRUE(run([] { BugReporter::ShowExceptionReporter(QStringLiteral("C++ exception"), {}); },
                    [&](BugReporter& form) {
                        EXPECT_EQ(form.Reason()->text(),
                                  BugReporterTexts::kReasonException() + QStringLiteral("C++ exception"));
                        EXPECT_EQ(form.ReasonText, QStringLiteral("C++ exception"));
                        // The crash's text is shown as it is, never as markup.
                        EXPECT_EQ(form.Reason()->textFormat(), Qt::PlainText);
                        EXPECT_TRUE(form.iDetails.startsWith(QStringLiteral("C++ exception\r\n\r\n")));
                        EXPECT_TRUE(form.iDetails.contains(
                            QStringLiteral("\r\nException Type: BugReporter.RuntimeException\r\n"
                                           "Message: Dummy Exception to get stack trace.\r\n")));
                        EXPECT_FALSE(form.iDetails.contains(QStringLiteral("System Backtrace:")));
                        // The report's first line repeats the whole label, while ReasonText holds
                        // the bare reason.
                        EXPECT_EQ(form.MakeReport().first(),
                                  "Reason: " + BugReporterTexts::kReasonException() + "C++ exception");
                    }));
    EXPECT_FALSE(holdsMemoryReserve());

    EXPECT_TRUE(run(
        [] {
            BugReporter::ShowExceptionReporter(QStringLiteral("SIGSEGV at 0"), {"one", "two"});
        },
        [&](BugReporter& form) {
            // Given backtrace lines take the place of the dummy exception, and they end the
            // details one to a line.
            EXPECT_FALSE(form.iDetails.contains(QStringLiteral("Exception Type: ")));
            EXPECT_TRUE(form.iDetails.endsWith(QStringLiteral("System Backtrace:\r\none\r\ntwo\r\n")));
        }));
}

// An exception nothing caught shows its form on the main thread; raised
// on another thread it is kept and shown once the main thread runs again.
TEST_F(Form, AnUnhandledExceptionIsReportedOnTheMainThread) {
    // The reason is the exception's type name, a colon and its message.
    const QString reason =
        BugReporterTexts::kReasonException() + QStringLiteral("BugReporter.RuntimeException: disk gone");
    // Shared by the direct and the replayed form, so both must show the same. The 28 passed to the
    // exception comes back as its "Error Number:" line.
    const auto checkForm = [&](BugReporter& form) {
        EXPECT_TRUE(form.isModal());
        EXPECT_EQ(form.Reason()->text(), reason);
        EXPECT_EQ(form.iClassification()->count(), 11);
        EXPECT_TRUE(form.iDetails.contains(
            QStringLiteral("\r\nException Type: BugReporter.RuntimeException\r\nMessage: disk gone\r\n"
                           "Error Number: 28\r\n")));
        EXPECT_EQ(form.SendButton()->text(), QStringLiteral("Send"));
    };
    bool handled = false;
    // On the main thread the call blocks like the other entries, so handled is set only after the
    // form has closed.
    EXPECT_TRUE(run([&] { handled = BugReporter::UnhandledException(RuntimeException("disk gone", 28)); },
                    checkForm));
    EXPECT_TRUE(handled);

    // Off the main thread nothing shows at once: the call returns, and the
    // form opens from the main thread's event loop. Two exceptions before
    // it runs give one form, for the later one.
    std::atomic<bool> formSeenWhileRunning{false};
    // Raises on a worker and waits for it; true when the call said handled.
    const auto raiseOnWorker = [&](const QString& message) {
        // Written on the worker and read here after wait(), so no reference to it is used once
        // this call returns.
        std::atomic<bool> handledThere{false};
        platform::BackgroundWork::Handle worker = platform::BackgroundWork::owner().start(
            QStringLiteral("raiser"), [&](const platform::BackgroundWork::CancelFlag&) {
                handledThere = BugReporter::UnhandledException(RuntimeException(message, 28));
                formSeenWhileRunning =
                    BugReporter::current() != nullptr && BugReporter::current()->isVisible();
            });
        worker.wait();
        return handledThere.load();
    };
    // Both calls report the exception as handled although no form has shown yet.
    EXPECT_TRUE(raiseOnWorker(QStringLiteral("first failure")));
    EXPECT_TRUE(raiseOnWorker(QStringLiteral("disk gone")));
    EXPECT_FALSE(formSeenWhileRunning.load());
    // Every form that shows is counted and closed, also one opened inside
    // another's modal loop, which current() no longer names once it closes.
    QStringList reasons;
    // A repeating timer also fires inside nested modal loops, so it finds a form opened from
    // within another's, which the single timer in run() would miss.
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<BugReporter*>(window);
            // The property marks a form already counted, so a later tick does not count the same
            // one twice.
            if (form == nullptr || !form->isVisible() || form->property("counted").toBool()) continue;
            form->setProperty("counted", true);
            reasons << form->Reason()->text();
            // The first form should be the later failure, "disk gone"; the marker's form has
            // another message and would fail these checks.
            if (reasons.size() == 1) checkForm(*form);
            // Ends that form's modal loop, so the main loop can go on to whatever is still
            // waiting.
            form->reject();
        }
    });
    watcher.start();
    // Waiting here runs the main thread's event loop, which is what lets the kept exception open
    // its form.
    EXPECT_TRUE(testing_support::waitFor(
        "the replayed form", [&] { return !reasons.isEmpty(); }, testing_support::kEventWaitMs,
        [&] { return reasons.join(" | ").toStdString(); }));
    // A marker raised now replays after anything still pending from the
    // two, so its form coming next shows that no second form was due.
    const QString marker =
        BugReporterTexts::kReasonException() + QStringLiteral("BugReporter.RuntimeException: marker");
    raiseOnWorker(QStringLiteral("marker"));
    EXPECT_TRUE(testing_support::waitFor(
        "the marker's form", [&] { return reasons.contains(marker); }, testing_support::kEventWaitMs,
        [&] { return reasons.join(" | ").toStdString(); }));
    // Compares the whole sequence: exactly "disk gone" and then the marker. A form for "first
    // failure", or a second one for either, would lengthen it.
    EXPECT_EQ(reasons.join(" | ").toStdString(), (QStringList{reason, marker}).join(" | ").toStdString());
}

}  // namespace
}  // namespace BugReporter
