/*
 * Checks the text side of the bug reporter: a set of report fields and a log become a list of
 * lines, that list becomes bytes, and memory sizes, dates, class names and form texts are turned
 * into strings. The tests call the functions directly with fixed input and compare whole results,
 * so a change in spacing, order or line ends shows up as a failure. They share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "bugreport/BugReporterTexts.h"
#include "bugreport/ReportText.h"
#include "bugreport/RuntimeException.h"

namespace BugReporter {
namespace {

// The seven field lines of a report whose only field is the reason "R".
QStringList fieldLines() {
    // Fields left unset still give their line, so six of the seven end in the space after the
    // colon. That space is part of the expected text.
    return {"Reason: R", "Name: ", "Company: ", "Email: ", "Computer: ", "Product: ", "Classification: "};
}

// The name is used just in the failure message. The lines are what the description should become
// between its heading and the blank line that closes the section.
struct DescriptionCase {
    const char* name;
    QString description;
    // An empty list means that the section has no line at all, while a list holding one empty
    // string means one blank line.
    QStringList lines;
};

// A CR LF pair has to count as one line end. In "one\r\n\r\ntwo" that leaves a single blank line,
// where counting the four characters separately would leave three.
TEST(MakeReport, SplitsEveryKindOfLineEndAndKeepsBlankLines) {
    const DescriptionCase cases[] = {
        {"LF", QStringLiteral("one\ntwo"), {"one", "two"}},
        {"CR", QStringLiteral("one\rtwo"), {"one", "two"}},
        {"CR LF", QStringLiteral("one\r\ntwo"), {"one", "two"}},
        {"blank line", QStringLiteral("one\n\ntwo"), {"one", "", "two"}},
        {"CR LF blank line", QStringLiteral("one\r\n\r\ntwo"), {"one", "", "two"}},
        {"mixed", QStringLiteral("a\rb\nc\r\nd"), {"a", "b", "c", "d"}},
        {"ends in a line end", QStringLiteral("one\n"), {"one", ""}},
        {"empty", QString(), {}},
    };
    for (const DescriptionCase& c : cases) {
        // Fresh fields for each case keep the other sections empty, so a difference can come from
        // the description alone.
        ReportFields fields;
        fields.reason = QStringLiteral("R");
        fields.description = c.description;
        const QStringList report = MakeReport(fields, {});
        QStringList expected = fieldLines();
        // Streaming a QStringList appends its elements, so the empty case adds nothing and the
        // heading is followed at once by the closing blank line. The case "one\n" adds "one" and
        // "", which gives two blank lines in a row before "Steps:".
        expected << ""
                 << "Description:" << c.lines << ""
                 << "Steps:"
                 << ""
                 << "Comment:"
                 << ""
                 << "Details:"
                 << ""
                 << "Log: "
                 << "";
        EXPECT_EQ(report, expected) << c.name;
    }
}

TEST(MakeReport, PutsTheFieldsSectionsAndLogInOrder) {
    ReportFields fields;
    // The reason is a one-line field and keeps its line end inside a single list element, unlike
    // the description, steps, comment and details, which are split.
    fields.reason = QStringLiteral("why\nnot split");
    fields.name = QStringLiteral("Ann");
    fields.company = QStringLiteral("Co");
    fields.email = QStringLiteral("a@b.c");
    fields.computer = QStringLiteral("box");
    fields.product = QStringLiteral("1.0");
    fields.classification = QStringLiteral("Crash");
    fields.description = QStringLiteral("d");
    fields.steps = QStringLiteral("s1\ns2");
    fields.comment = QStringLiteral("c");
    // The final CR LF gives an empty last line, and the section adds its own closing blank line,
    // which is why two empty strings stand before "Log: " in the expected list.
    fields.details = QStringLiteral("x\r\n\r\ny\r\n");
    // A log entry stays one element even with a line end in it, so the number of elements after
    // "Log: " follows the number of entries.
    const QStringList log = {QStringLiteral("[t] first"), QStringLiteral("two\nlines stay one")};
    const QStringList expected = {"Reason: why\nnot split",
                                  "Name: Ann",
                                  "Company: Co",
                                  "Email: a@b.c",
                                  "Computer: box",
                                  "Product: 1.0",
                                  "Classification: Crash",
                                  "",
                                  "Description:",
                                  "d",
                                  "",
                                  "Steps:",
                                  "s1",
                                  "s2",
                                  "",
                                  "Comment:",
                                  "c",
                                  "",
                                  "Details:",
                                  "x",
                                  "",
                                  "y",
                                  "",
                                  "",
                                  "Log: ",
                                  "[t] first",
                                  "two\nlines stay one",
                                  ""};
    // The list ends with an empty element after the log. Joined with separators, it gives the
    // report its closing CR LF.
    EXPECT_EQ(MakeReport(fields, log), expected);
}

// CR LF goes between elements and not after the last one, so the line end at the end of the
// expected bytes comes from the empty third element. The accented letter takes two bytes in UTF-8.
TEST(MakeReport, JoinsAsUtf8WithCrLfAndNoLineEndAfterTheLast) {
    EXPECT_EQ(joinedReport({QStringLiteral("a"), QStringLiteral("é"), QString()}),
              QByteArray("a\r\n\xC3\xA9\r\n"));
    EXPECT_EQ(joinedReport({}), QByteArray());
}

// The unit is chosen from the exact value and the number is rounded afterwards. So 1499.6 stays in
// bytes and shows as 1500, while 1500 is already KB and shows as 1 (1500 / 1024 = 1.46). Likewise
// 1535999 gives 1500 KB and 1536000 gives 1 MB. Very large values stay in MB, negative ones in
// bytes, and -0.4 rounds to 0 without a minus sign.
TEST(FormatMemory, SwitchesUnitsAtItsThresholdsBeforeRounding) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 Bytes"},    {1499, "1499 Bytes"},      {1499.6, "1500 Bytes"},
        {1500, "1 KB"},    {1048576, "1024 KB"},      {1535999, "1500 KB"},
        {1536000, "1 MB"}, {8589934592.0, "8192 MB"}, {17179869184.0, "16384 MB"},
        {-5, "-5 Bytes"},  {-0.4, "0 Bytes"},         {1e15, "953674316 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatMemory(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(DateString, GivesTheSqlFormOrNa) {
    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(DateString(date), QStringLiteral("2026-03-04 05:06:07"));
    // A year below 1000 is padded to four digits.
    EXPECT_EQ(DateString(QDateTime(QDate(999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("0999-12-31 23:59:59"));
    EXPECT_EQ(DateString(std::nullopt), QStringLiteral("n/a"));
    // A date that is present but invalid gives the same text as a missing one, so testing for
    // presence alone would not be enough.
    EXPECT_EQ(DateString(QDateTime()), QStringLiteral("n/a"));
}

TEST(GetObjectClassName, JoinsNamespacesWithDotsAndIsEmptyWithoutAnObject) {
    const RuntimeException error;
    // The reference has the static type std::exception, so the name can only come from the
    // object's dynamic type.
    const std::exception& base = error;
    EXPECT_EQ(GetObjectClassName(&base), QStringLiteral("BugReporter.RuntimeException"));
    // The cast gives the null pointer a type to go with the call. The result is an empty string,
    // not a placeholder such as "n/a".
    EXPECT_EQ(GetObjectClassName(static_cast<const std::exception*>(nullptr)), QString());
}

// Nothing is thrown here, so the stack has to be filled by the constructor itself. Its text is
// checked just for being there.
TEST(RuntimeException, RecordsWhereItWasMade) {
    const RuntimeException error(QStringLiteral("m"), 7);
    EXPECT_EQ(error.Message, QStringLiteral("m"));
    EXPECT_EQ(error.ErrorNumber, 7);
    EXPECT_FALSE(error.Stack.isEmpty());
}

// Every text of the form, byte for byte.
TEST(BugReporterTexts, GiveTheirDefaultsByteForByte) {
    using T = BugReporterTexts;
    // One literal is written in two pieces because a hex escape takes in every hex digit that
    // follows it: without the break, the letter e after \xA9 would become part of the escape.
    const std::pair<QString, const char*> cases[] = {
        {T::kBugReporterTitle(), "BugReporter"},
        {T::kCancel(), "Cancel"},
        {T::kClassification(), "Classification:"},
        {T::kClassificationApplicationFreezed(), "Application frozen"},
        {T::kClassificationBug(), "Bug"},
        {T::kClassificationCrash(), "Crash"},
        {T::kClassificationDataLoss(),
         "Donn\xC3\xA9"
         "e perdu"},
        {T::kClassificationFeatureOrder(), "Feature Order"},
        {T::kClassificationFeatureRequest(), "Feature Request"},
        {T::kClassificationImportantBug(), "Important bug"},
        {T::kClassificationNotSet(), "Not set"},
        {T::kClassificationPerformance(), "Performance"},
        {T::kClassificationSecurityProblem(), "Security problem"},
        {T::kClassificationUsability(), "Usability"},
        {T::kClassificationUserInterface(), "User interface"},
        {T::kClassificationWish(), "Wish"},
        {T::kCompanyLabel(), "Your Company:"},
        {T::kComputer(), "Your Computer:"},
        {T::kContinueExplanation(),
         "If you continue the application may not work correctly as the current state may be undefined."},
        {T::kContinueLabel(), "Continue"},
        {T::kContinueQuestion(),
         "The application experienced an error. Do you want to quit or do you want to continue?"},
        {T::kDescription(), "Description:"},
        {T::kEmailLabel(), "Your email address:"},
        {T::kFailedToCreateTextFile(), "Impossible de cr\xC3\xA9\xC3\xA9 un fichier texte."},
        {T::kFeatureRequest(), "Your feature request:"},
        {T::kFileSaved(), "The file was saved.\n\nPlease email it to %. Thank you."},
        {T::kInternetTrouble(),
         "There is a problem with the internet connection. You can now save the report and send it manually "
         "by "
         "email."},
        {T::kNameLabel(), "Your name:"},
        {T::kProblemDescription(), "Problem Description:"},
        {T::kProduct(), "Product:"},
        {T::kquitLabel(), "Quit"},
        {T::kReasonBugReport(), "Please enter your bug report in this form:"},
        {T::kReasonCrash(),
         "This application crashed recently. You can send a bug report to us so we can fix it:"},
        {T::kReasonException(),
         "This application has produced an error. Please fill this form so we can locate the bug and fix "
         "it: "},
        {T::kReasonFeature(), "Please enter your feature request here:"},
        {T::kReproduce(), "Steps to reproduce:"},
        {T::kSave(), "Save..."},
        {T::kSend(), "Send"},
        {T::kShowdetails(), "Show details"},
        {T::kSubject(), "Short description:"},
        {T::kTabPanelApplicationDetails(), "Application details"},
        {T::kTabPanelDescription(), "Description"},
        {T::kTabPanelYourDetails(), "Your details"},
    };
    // Counts the rows of this table, not the texts of the class, so a new text needs both a row
    // and a higher count.
    EXPECT_EQ(std::size(cases), 43u);
    for (const auto& [text, expected] : cases) EXPECT_EQ(text.toUtf8(), QByteArray(expected)) << expected;
}

}  // namespace
}  // namespace BugReporter
