// Rules behind the main window, without a window.
#include <gtest/gtest.h>

#include "cloud/RizovSession.h"
#include "kits/ServiceSettings.h"
#include "ui/main/AccountRow.h"
#include "ui/main/BookingChoices.h"
#include "ui/main/HelpAddress.h"
#include "ui/main/OfflineOverlay.h"
#include "ui/main/ReloadGuard.h"
#include "ui/main/SessionRows.h"
#include "ui/main/WindowPlacement.h"
#include "ui/widgets/PageAddress.h"

using namespace mainwindow;

namespace {

// Builds a session whose text fields and DateTime come from the same two strings, so a row's text
// and its start cannot disagree. Strings outside yyyy-MM-dd and HH:mm:ss would leave DateTime
// invalid without raising an error.
std::shared_ptr<cloud::RizovSession> session(const QString& date, const QString& time, const QString& task) {
    auto s = std::make_shared<cloud::RizovSession>();
    s->Date = date;
    s->Time = time;
    s->ID = date + "T" + time;
    s->Tasks = QStringList{task};
    s->DateTime = QDateTime::fromString(date + " " + time, "yyyy-MM-dd HH:mm:ss");
    return s;
}

}  // namespace

TEST(DateRows, SixteenRowsOneCalendarDayApartKeepingTheTimeOfDay) {
    // Late on the last day of a year, so that the very next row has to change day, month and year
    // at once, and an odd time such as 23:30:05 shows up if a row drops or rounds it.
    const QDateTime now(QDate(2026, 12, 31), QTime(23, 30, 5));
    const QLocale german(QLocale::German, QLocale::Germany);
    const QList<DateRow> rows = dateRows(now, german);
    // An assertion, not an expectation: the checks below index up to row 15 and would read past a
    // shorter list.
    ASSERT_EQ(rows.size(), 16);
    EXPECT_EQ(rows[0].text, "Today");
    EXPECT_EQ(rows[0].tag, now);
    EXPECT_EQ(rows[1].text, "Tomorrow");
    EXPECT_EQ(serviceDateText(rows[1].tag), "2027-01-01");  // the new year
    // Neighbouring dates are compared by calendar day, while the time is held against the starting
    // value, so a slow drift cannot pass. Fifteen steps from 2026-12-31 end at 2027-01-15.
    for (int i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].tag.date(), rows[i - 1].tag.date().addDays(1)) << i;
        EXPECT_EQ(rows[i].tag.time(), now.time()) << i;
    }
    // Only the first two rows carry words; from the third on the text is a date. The expected text
    // comes from QLocale itself, so the test does not depend on how the locale data writes a
    // German short date.
    EXPECT_EQ(rows[2].text, german.toString(QDate(2027, 1, 2), QLocale::ShortFormat));
    EXPECT_EQ(serviceDateText(rows[15].tag), "2027-01-15");
}

TEST(DateRows, RunIntoTheNextMonthInTheLocaleShortStyle) {
    // 2026 is no leap year, so the day after 28 February is 1 March and the third row is 2 March.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QList<DateRow> rows = dateRows(QDateTime(QDate(2026, 2, 28), QTime(8, 0)), us);
    EXPECT_EQ(serviceDateText(rows[1].tag), "2026-03-01");
    EXPECT_EQ(rows[2].text, us.toString(QDate(2026, 3, 2), QLocale::ShortFormat));
}

// Each hour is converted both ways, so a mistake in one direction cannot hide behind the other.
// The edges are 0, which is 12 AM, and 12, which is 12 PM: a plain remainder by 12 would give 0
// for both. From 13 on, 12 is subtracted, so 21 becomes 9 PM.
TEST(Hours, TwelveAndTwentyFourHourClocksAreInverse) {
    struct Case {
        int hour24;
        int hour12;
        bool pm;
        const char* serviceTime;
    };
    const Case cases[] = {
        {0, 12, false, "00:00:00"},  {1, 1, false, "01:00:00"},   {9, 9, false, "09:00:00"},
        {10, 10, false, "10:00:00"}, {11, 11, false, "11:00:00"}, {12, 12, true, "12:00:00"},
        {13, 1, true, "13:00:00"},   {21, 9, true, "21:00:00"},   {23, 11, true, "23:00:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(toTwelveHour(c.hour24), (TwelveHour{c.hour12, c.pm})) << c.hour24;
        EXPECT_EQ(toTwentyFourHour(c.hour12, c.pm), c.hour24) << c.hour24;
        EXPECT_EQ(serviceTimeText(c.hour24), c.serviceTime);
    }
    // Takes the hour of the twelve-hour clock, so it has neither a leading zero nor AM or PM.
    EXPECT_EQ(hourRowText(1), "1:00");
    EXPECT_EQ(hourRowText(12), "12:00");
}

TEST(SessionRowsTest, RowTextsOfBothLists) {
    EXPECT_EQ(ownRowText(*session("2026-05-04", "15:00:00", "Write")), "2026-05-04 15:00:00: Write");
    // The task list stays empty here. The row must cope without a first task to read and still
    // keeps its colon and space.
    cloud::RizovSession noTask;
    noTask.Date = "2026-05-04";
    noTask.Time = "09:00:00";
    EXPECT_EQ(ownRowText(noTask), "2026-05-04 09:00:00: ");
    // Unlike hourRowText, this takes the hour of the 24-hour clock and adds the half of the day
    // itself: 15 turns into 3:00 PM, and 0 into 12:00 AM.
    const std::pair<int, const char*> hours[] = {{0, "2026-05-04 12:00 AM"},
                                                 {9, "2026-05-04 9:00 AM"},
                                                 {12, "2026-05-04 12:00 PM"},
                                                 {13, "2026-05-04 1:00 PM"},
                                                 {15, "2026-05-04 3:00 PM"}};
    for (const auto& [hour, text] : hours) EXPECT_EQ(publicRowText("2026-05-04", hour), text);
}

TEST(SessionRowsTest, SortPutsTheEarliestStartFirstInThatVeryArray) {
    // Given latest first, so every element is out of place or next to one that is. The 22:00
    // session has the latest time of day but the earliest date, and must still come first: the
    // date outranks the time.
    cloud::SessionArray list{session("2026-05-04", "15:00:00", "late"),
                             session("2026-05-04", "09:00:00", "early"),
                             session("2026-05-03", "22:00:00", "day before")};
    // The address of the array's storage. It must be the same after the sort, because a sorted
    // copy moved into its place would leave holders of the old storage with the old order.
    const auto* before = list.data();
    sortByStart(list);
    EXPECT_EQ(list.data(), before);
    EXPECT_EQ(list[0]->Tasks[0], "day before");
    EXPECT_EQ(list[1]->Tasks[0], "early");
    EXPECT_EQ(list[2]->Tasks[0], "late");
    // The sign follows the first argument: 1 when it starts later (15:00 against 09:00), -1 when
    // it starts earlier, 0 for the same start.
    EXPECT_EQ(SessionCompare(*list[2], *list[1]), 1);
    EXPECT_EQ(SessionCompare(*list[1], *list[2]), -1);
    EXPECT_EQ(SessionCompare(*list[1], *list[1]), 0);
}

// The current time is passed in, so the boundary can be tested to the second: one second early is
// refused, the exact start is accepted, and 4000 seconds later, more than an hour, joining is
// still possible. A null session means that nothing is selected.
TEST(SessionRowsTest, JoinFromTheStartSecondOn) {
    const auto s = session("2026-05-04", "10:00:00", "x");
    const QDateTime start = s->DateTime;
    EXPECT_EQ(judgeJoin(nullptr, start), JoinVerdict::NoSelection);
    EXPECT_EQ(judgeJoin(s.get(), start.addSecs(-1)), JoinVerdict::NotStarted);
    EXPECT_EQ(judgeJoin(s.get(), start), JoinVerdict::Join);
    EXPECT_EQ(judgeJoin(s.get(), start.addSecs(4000)), JoinVerdict::Join);
    // Its DateTime is never set here, so there is no start that could have passed, and the verdict
    // is a refusal and not a join.
    cloud::RizovSession unreadable;
    EXPECT_EQ(judgeJoin(&unreadable, start), JoinVerdict::NotStarted);
}

TEST(SessionRowsTest, LeaveQuestionNamesTheSession) {
    EXPECT_EQ(
        leaveQuestion(*session("2026-05-04", "10:00:00", "Taxes")),
        "Leave Session\n\nAre you sure you want to leave this session?\n\n2026-05-04 at 10:00:00: Taxes");
}

// The token decides first and the name second. Without a token the name is ignored, so "Ann" does
// not appear; a token without a name is a guest, who may still register to claim the account; a
// token with a name leaves only logging out.
TEST(AccountRowTest, ThreeStates) {
    const AccountRow signedOut = accountRow("", "Ann");
    EXPECT_EQ(signedOut.label, "Not logged in.");
    EXPECT_TRUE(signedOut.loginVisible);
    EXPECT_TRUE(signedOut.registerVisible);
    EXPECT_EQ(signedOut.registerCaption, "Register");
    EXPECT_FALSE(signedOut.logoutVisible);
    EXPECT_FALSE(signedOut.groupsEnabled);

    const AccountRow guest = accountRow("token", "");
    EXPECT_EQ(guest.label, "Logged in as Guest User");
    EXPECT_FALSE(guest.loginVisible);
    EXPECT_TRUE(guest.registerVisible);
    EXPECT_EQ(guest.registerCaption, "Claim Account");
    EXPECT_TRUE(guest.logoutVisible);
    EXPECT_TRUE(guest.groupsEnabled);

    // The name is shown untrimmed, which is why two spaces follow "as".
    const AccountRow named = accountRow("token", " Ann ");
    EXPECT_EQ(named.label, "Logged in as  Ann ");
    EXPECT_FALSE(named.loginVisible);
    EXPECT_FALSE(named.registerVisible);
    // Checked although the button is hidden: the caption goes back to its plain form and does not
    // keep the guest's wording.
    EXPECT_EQ(named.registerCaption, "Register");
    EXPECT_TRUE(named.logoutVisible);
}

TEST(OfflineOverlayTest, PlacedBelowTheAccountRowAndRetryCentred) {
    // The overlay starts 10 below the account label, whose lower edge is 20 + 30 = 50, hence 60.
    // With 10 left free on each side its width is 840 - 20 = 820, and 15 left free at the bottom
    // give 532 - 60 - 15 = 457.
    EXPECT_EQ(offlineOverlayRect(QSize(840, 532), QRect(199, 20, 122, 30)), QRect(10, 60, 820, 457));
    // Centred in the full size passed in, not in the smaller overlay: (840 - 80) / 2 = 380 and
    // (532 - 30) / 2 = 251.
    EXPECT_EQ(offlineRetryPosition(QSize(840, 532), QSize(80, 30)), QPoint(380, 251));
    // Half-pixel centres are truncated.
    EXPECT_EQ(offlineRetryPosition(QSize(841, 533), QSize(80, 30)), QPoint(380, 251));
    // At the smaller size (485 - 80) / 2 = 202.5 becomes 202, and (450 - 30) / 2 is exactly 210.
    EXPECT_EQ(offlineRetryPosition(QSize(485, 450), QSize(80, 30)), QPoint(202, 210));
}

TEST(WindowPlacementTest, KeepsReachableFramesAndRescuesLostOnes) {
    // The second screen lies left of the first, so negative coordinates are valid positions here
    // and must not be taken for lost ones.
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(-1920, 0, 1920, 1080)};
    const QSize minimum(485, 450);
    // On the left screen: kept, negative left and all.
    EXPECT_EQ(reachableFrame(QRect(-1500, 100, 840, 532), minimum, screens), QRect(-1500, 100, 840, 532));
    // Far off every screen: back on the first.
    const QRect lost = reachableFrame(QRect(40000, 40000, 840, 532), minimum, screens);
    // Only the corner is required to be on the first screen; the exact spot is left open, while
    // the size must survive the move.
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(lost.topLeft())) << lost.x() << "," << lost.y();
    EXPECT_EQ(lost.size(), QSize(840, 532));
    // Title bar above the top of the screen: pulled down.
    EXPECT_GE(reachableFrame(QRect(100, -300, 840, 532), minimum, screens).top(), 0);
    // Nonsense sizes are brought into range.
    EXPECT_EQ(reachableFrame(QRect(10, 10, -5, 99999), minimum, screens).size(), QSize(485, 1080));
}

// A frame brought onto a screen lies wholly in it, made smaller to fit
// but never below the minimum, which keeps its title bar on the screen.
TEST(WindowPlacementTest, AWholeFrameIsMovedAndShrunkOntoTheScreenItOverlapsMost) {
    // The second screen is smaller than the minimum size, so a frame there cannot both fit and
    // respect the minimum.
    const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 400, 300)};
    const QSize minimum(487, 471);
    // The right edge at 760 + 842 = 1602 is 2 too far, so the left becomes 758; the bottom at 449
    // + 572 = 1021 is 21 too far, so the top becomes 428.
    EXPECT_EQ(wholeFrameOnScreen(QRect(760, 449, 842, 572), minimum, screens), QRect(758, 428, 842, 572));
    EXPECT_EQ(wholeFrameOnScreen(QRect(100, 100, 842, 2000), minimum, screens), QRect(100, 0, 842, 1000));
    // Shrinking stops at the minimum of 487x471 although the screen is 400x300. The frame then
    // starts at the screen's top-left corner and overhangs to the right and below.
    EXPECT_EQ(wholeFrameOnScreen(QRect(1700, 100, 842, 572), minimum, screens), QRect(1600, 0, 487, 471));
    // It overlaps no screen, so the first one is used, and the frame ends up in its bottom-right
    // corner: 1600 - 842 = 758, 1000 - 572 = 428.
    EXPECT_EQ(wholeFrameOnScreen(QRect(9000, 9000, 842, 572), minimum, screens), QRect(758, 428, 842, 572));
}

// A dialog's frame, title bar included, opens centred over its owner and
// wholly inside the available area, whose top may be a panel's bottom.
TEST(WindowPlacementTest, DialogsOpenCentredAndWhollyInTheArea) {
    // Left, top, right, bottom: 496x610 of content makes a frame of 498x641. Over an owner 842
    // wide the frame's left is (842 - 498) / 2 = 172, so the content starts at 173.
    const QMargins titled(1, 30, 1, 1);
    const QSize registration(496, 610);
    const struct {
        const char* name;
        QSize content;
        QRect over;
        QRect area;
        // The top-left of the content, not of the frame, which begins 1 further left and 30
        // higher. On the second screen the frame's left is 3286 - 498 = 2788 and its top 1050 -
        // 641 = 409, which gives 2789, 439.
        QPoint expected;
    } cases[] = {
        {"owner at the top left", registration, {0, 0, 842, 586}, {0, 0, 1366, 738}, {173, 30}},
        {"below a top panel", registration, {0, 28, 842, 586}, {0, 28, 1366, 740}, {173, 58}},
        {"owner in the middle", registration, {262, 76, 842, 586}, {0, 0, 1366, 738}, {435, 79}},
        {"owner off the bottom right of a second screen",
         registration,
         {3000, 900, 842, 586},
         {1366, 0, 1920, 1050},
         {2789, 439}},
        {"taller than the area", registration, {0, 0, 842, 586}, {0, 0, 1024, 600}, {173, 30}},
        {"small dialog", {359, 175}, {0, 0, 842, 586}, {0, 0, 1366, 738}, {241, 220}},
    };
    for (const auto& c : cases) {
        const QPoint content = dialogContentPosition(c.content, titled, c.over, c.area);
        EXPECT_EQ(content, c.expected) << c.name << ": " << content.x() << "," << content.y();
        const QRect frame = QRect(content, c.content).marginsAdded(titled);
        // A frame of 641 cannot lie inside an area 600 high, so only its top edge is checked
        // there.
        if (frame.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(frame)) << c.name;
        } else {
            EXPECT_EQ(frame.top(), c.area.top()) << c.name;  // the title bar shows
        }
    }
}

// The endpoint's flag picks https or http, and the port is written only when it is not the
// scheme's usual one: 443 disappears, 8443 stays. For page addresses, https passes, plain http
// passes only for the local machine, and the file and javascript schemes are refused.
TEST(HelpAddressTest, PagesOnTheSiteAndOnlySafeSchemes) {
    using ui::pageAddressAllowed;
    kits::ServiceEndpoint site{"www.example.test", 443, true};
    EXPECT_EQ(helpPageUrl(site).toString(), "https://www.example.test/content/quorvane/sidebar.php");
    EXPECT_EQ(productPageUrl(site).toString(), "https://www.example.test/software/timer.php");
    kits::ServiceEndpoint local{"127.0.0.1", 8443, false};
    EXPECT_EQ(helpPageUrl(local).toString(), "http://127.0.0.1:8443/content/quorvane/sidebar.php");

    EXPECT_TRUE(pageAddressAllowed(QUrl("https://www.example.test/x")));
    EXPECT_TRUE(pageAddressAllowed(QUrl("http://127.0.0.1:9/x")));
    EXPECT_TRUE(pageAddressAllowed(QUrl("http://localhost/x")));
    EXPECT_FALSE(pageAddressAllowed(QUrl("http://www.example.test/x")));
    EXPECT_FALSE(pageAddressAllowed(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(pageAddressAllowed(QUrl("javascript:alert(1)")));
}

TEST(ReloadGuardTest, OneFailurePerActionAndNoReloadInsideAReload) {
    ReloadGuard guard;
    {
        ReloadGuard::Scope action(guard);
        EXPECT_TRUE(guard.mayReload());
        {
            // Blocks reloading only while it lives. It ends before the failure is marked, so the
            // later refusal comes from the failure alone.
            ReloadGuard::Running running(guard);
            EXPECT_FALSE(guard.mayReload());  // e.g. a timer firing inside the reload's box
        }
        guard.markFailed();
        // A scope opened inside another belongs to the same action and must not clear its failure;
        // otherwise one action could report several.
        ReloadGuard::Scope nested(guard);
        EXPECT_FALSE(guard.mayReload());
    }
    // The earlier scopes ended with their block, so this one is outermost again and starts without
    // the old failure.
    ReloadGuard::Scope nextAction(guard);
    EXPECT_TRUE(guard.mayReload());

    // The note is used up by the first question: one activation is skipped and the next reloads
    // again. activationReloads therefore changes state and must be asked once per activation.
    guard.noteDeactivated(true);
    EXPECT_FALSE(guard.activationReloads());
    EXPECT_TRUE(guard.activationReloads());
    guard.noteDeactivated(false);
    EXPECT_TRUE(guard.activationReloads());
}
