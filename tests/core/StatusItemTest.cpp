/*
 * Follows a status item through its construction, from measuring the menu bar to attaching the
 * menu, and checks what it leaves behind when a step fails. The item does its work in its
 * constructor through two seams: a status bar, faked here so that chosen steps fail for a while or
 * for good, and a set of callbacks for logging, boxes and pauses. Tests therefore read
 * FailureCode() and the records straight after construction. The bar moves into the item, so a
 * reference to it is good only as long as the item lives. The last test takes the same path
 * through the engine.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <map>
#include <vector>

#include "EngineHarness.h"
#include "ScriptedResponder.h"
#include "core/Quorvane_Engine.h"
#include "core/StatusItem.h"
#include "core/StatusMenu.h"

TEST(StatusItem, IconShrinksToTheMenuBarAndNeverGrows) {
    const struct {
        int menuBar;
        int width, height;
        float length;
    } cases[] = {{45, 45, 45, 45.0f}, {60, 45, 45, 45.0f}, {22, 22, 22, 22.0f}, {26, 25, 25, 26.0f}};
    for (const auto& c : cases) {
        const auto scale = core::statusIconScale(45, 45, c.menuBar);
        EXPECT_EQ(scale.width, c.width) << c.menuBar;
        EXPECT_EQ(scale.height, c.height) << c.menuBar;
        EXPECT_EQ(scale.length, c.length) << c.menuBar;
    }
}

TEST(StatusItem, AStepIsTriedFiveTimesWithPausesBetween) {
    // The pause is passed in as a callback, so the waits are recorded instead of slept through.
    std::vector<int> pauses;
    int attempts = 0;
    EXPECT_TRUE(
        core::retryStatusItemStep([&] { return ++attempts == 3; }, [&](int ms) { pauses.push_back(ms); }));
    EXPECT_EQ(attempts, 3);
    // Success at the third attempt leaves two pauses: one after each failure, none after the
    // success.
    EXPECT_EQ(pauses, (std::vector<int>{100, 100}));

    attempts = 0;
    pauses.clear();
    // The counter only rises from 0, so this step never succeeds. Five attempts have four gaps, so
    // there is no pause after the last one.
    EXPECT_FALSE(
        core::retryStatusItemStep([&] { return ++attempts < 0; }, [&](int ms) { pauses.push_back(ms); }));
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(pauses.size(), 4u);
}

TEST(StatusItem, FailureTexts) {
    // The two texts are separate: the log line names the step, with the code only for some codes,
    // while the box gives the user just the code.
    EXPECT_EQ(core::statusItemFailure(3).logLine, "img.Picture failed");
    EXPECT_EQ(core::statusItemFailure(5).logLine, "CGDisplayMBS.MainDisplay failed - code 5");
    EXPECT_EQ(core::statusItemFailure(7).boxText,
              "We are unable to create a status icon for some reason. Code 7");
}

namespace core {
// Reaches what the program itself never calls.
struct StatusItemProbe {
    static void CreateStatusItem(Quorvane_Engine& engine) { engine.CreateStatusItem(); }
    // Null until CreateStatusItem has run. The engine keeps ownership, so the pointer must not be
    // held across another creation.
    static EasyStatusItem* StatusItem(Quorvane_Engine& engine) { return engine.StatusItem.get(); }
};
}  // namespace core

namespace {

// A status area whose acquiring steps give nothing until their attempt
// number comes (0: never), and that records what the item did.
class FakeStatusBar : public core::StatusBarSeam {
public:
    int height = 22;
    bool dark = false;
    // A step not named here succeeds at its first attempt, so a test lists only what it wants to
    // fail.
    std::map<std::string, int> succeedAt;  // "display", "rect", "capture"
    std::map<std::string, int> attempts;
    std::vector<std::string> calls;
    // No scaled length is negative, so -1 tells that CreateMenu was never called.
    float length = -1;
    QImage image;
    const core::StatusMenu* menu = nullptr;
    bool highlight = false;
    QRect capturedRect;
    // The bar dies with its item, so the count lives in the test; null where a test does not
    // count.
    int* closed = nullptr;  // counts closes, beyond this bar's life

    int MenuBarHeight() override { return height; }
    bool MainDisplay() override { return acquire("display"); }
    void CreateMenu(float l) override {
        calls.push_back("CreateMenu");
        length = l;
    }
    // An empty rectangle is how this step reports failure. The height of 23 is one more than the
    // part the item is expected to capture.
    QRect ItemRect() override { return acquire("rect") ? QRect(100, 0, 22, 23) : QRect(); }
    QImage CreateImageForRect(const QRect& rect) override {
        capturedRect = rect;
        if (!acquire("capture")) return {};
        // Solid blue lets a test recognise the captured backdrop by a single pixel.
        QImage screen(rect.size(), QImage::Format_ARGB32);
        screen.fill(Qt::blue);
        return screen;
    }
    void SetItemImage(const QImage& i) override {
        calls.push_back("SetItemImage");
        // QImage shares its pixels on assignment, so this does not copy them. The SetImage test
        // relies on that when it compares pixel addresses.
        image = i;
    }
    void SetItemMenu(const core::StatusMenu& m) override {
        calls.push_back("SetItemMenu");
        menu = &m;
    }
    void SetHighlightMode(bool h) override { highlight = h; }
    bool DarkMode() override { return dark; }
    void Close() override {
        calls.push_back("Close");
        if (closed != nullptr) ++*closed;
    }

private:
    // Counts the attempt first, then compares. With 3 stored, attempts 1 and 2 fail and the third
    // and later ones succeed; with 0 stored none does.
    bool acquire(const std::string& step) {
        const int attempt = ++attempts[step];
        const auto found = succeedAt.find(step);
        const int at = found == succeedAt.end() ? 1 : found->second;
        return at > 0 && attempt >= at;
    }
};

struct Recorded {
    QStringList log;
    QStringList boxes;
    int logShown = 0;
    std::vector<int> pauses;

    // The callbacks come in the order log line, show the log, box, pause. They hold this object's
    // address, so it must be declared before the item that uses them.
    core::EasyStatusItem::Services services() {
        return {[this](const QString& line) { log << line; }, [this] { ++logShown; },
                [this](const QString& text) { boxes << text; }, [this](int ms) { pauses.push_back(ms); }};
    }
};

// A 45 x 45 icon: a filled square in the middle, clear around it.
QImage squareIcon() {
    QImage icon(45, 45, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Covers pixels 10 to 34 both ways, so the middle is solid and the corner at (0, 0) stays
    // clear. Later checks read those two spots.
    painter.fillRect(10, 10, 25, 25, Qt::black);
    return icon;
}

TEST(StatusItem, EachStepThatFailsForGoodEndsTheItemWithItsCode) {
    // The calls show how far the item got: without a bar height or a display it ends before
    // CreateMenu, while the rectangle and the capture are asked for only after a first picture has
    // been set.
    const struct {
        int code;
        std::function<void(FakeStatusBar&)> breakIt;
        std::vector<std::string> calls;  // what the item did before it ended
    } cases[] = {
        {4, [](FakeStatusBar& bar) { bar.height = 0; }, {}},
        {5, [](FakeStatusBar& bar) { bar.succeedAt["display"] = 0; }, {}},
        {1, [](FakeStatusBar& bar) { bar.succeedAt["rect"] = 0; }, {"CreateMenu", "SetItemImage"}},
        {2, [](FakeStatusBar& bar) { bar.succeedAt["capture"] = 0; }, {"CreateMenu", "SetItemImage"}},
    };
    for (const auto& c : cases) {
        auto bar = std::make_unique<FakeStatusBar>();
        c.breakIt(*bar);
        // Taken before the move: the object keeps its address when its unique_ptr is handed on.
        FakeStatusBar& seen = *bar;
        Recorded recorded;
        core::StatusMenu menu;
        menu.build();
        core::EasyStatusItem item(std::move(bar), squareIcon(), &menu, true, recorded.services());
        EXPECT_EQ(item.FailureCode(), c.code);
        EXPECT_EQ(recorded.log, QStringList{core::statusItemFailure(c.code).logLine}) << c.code;
        EXPECT_EQ(recorded.boxes,
                  QStringList{QStringLiteral("We are unable to create a status icon for some reason. Code ") +
                              QString::number(c.code)})
            << c.code;
        EXPECT_EQ(recorded.logShown, 1) << c.code;
        // Four pauses mean five attempts, also for the bar height, which is thus retried like the
        // acquiring steps.
        EXPECT_EQ(recorded.pauses, (std::vector<int>{100, 100, 100, 100})) << c.code;
        EXPECT_EQ(seen.calls, c.calls) << c.code;
        EXPECT_EQ(seen.menu, nullptr) << c.code;
        // Highlighting comes after the capture and the menu comes last, so none of these four
        // failures reaches either.
        EXPECT_FALSE(seen.highlight) << c.code;
    }
}

// An icon narrower than it is tall under a low bar scales to no width at
// all: the scaled icon fails at once (nothing to retry), and its box goes
// through the program's own dialogs.
TEST(StatusItem, AnIconThatScalesToNothingEndsTheItemWithCode6) {
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
    auto bar = std::make_unique<FakeStatusBar>();
    // Scaled to a height of 4, the width becomes 10 x 4 / 45, less than one pixel, and drops to 0.
    bar->height = 4;
    FakeStatusBar& seen = *bar;
    QStringList log;
    std::vector<int> pauses;
    core::EasyStatusItem::Services services;
    // Only log and pause are given. With the other two left empty, the box goes to the scripted
    // responder and the request to show the log to the fake windows.
    services.log = [&](const QString& line) { log << line; };
    services.pause = [&](int ms) { pauses.push_back(ms); };
    QImage narrow(10, 45, QImage::Format_ARGB32);
    narrow.fill(Qt::black);
    core::StatusMenu menu;
    menu.build();
    core::EasyStatusItem item(std::move(bar), narrow, &menu, true, services);

    EXPECT_EQ(item.FailureCode(), 6);
    EXPECT_EQ(log, QStringList{"image.ScaleMBS failed - code 6"});
    EXPECT_EQ(boxes->texts(), QStringList{"We are unable to create a status icon for some reason. Code 6"});
    EXPECT_EQ(windows->calls, QStringList{"LogShowAndScrollToBottom"});
    EXPECT_TRUE(pauses.empty());
    // Only the first picture was set; the scaled one never got there. The highlight below shows
    // that the steps up to and including the capture had passed.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"CreateMenu", "SetItemImage"}));
    EXPECT_TRUE(seen.highlight);
    EXPECT_EQ(seen.menu, nullptr);
}

TEST(StatusItem, ABuiltItemShowsTheScaledColouredIconAndTheMenu) {
    // The size and length follow the bar's height, the grey follows the dark mode: 25 on a light
    // bar, 220 on a dark one.
    const struct {
        int height;
        bool dark;
        float length;
        QSize size;
        int grey;
    } cases[] = {
        {22, false, 22.0f, {22, 22}, 25}, {26, true, 26.0f, {25, 25}, 220}, {60, false, 45.0f, {45, 45}, 25}};
    for (const auto& c : cases) {
        auto bar = std::make_unique<FakeStatusBar>();
        bar->height = c.height;
        bar->dark = c.dark;
        FakeStatusBar& seen = *bar;
        Recorded recorded;
        core::StatusMenu menu;
        menu.build();
        core::EasyStatusItem item(std::move(bar), squareIcon(), &menu, true, recorded.services());
        EXPECT_EQ(item.FailureCode(), 0) << c.height;
        EXPECT_TRUE(recorded.log.isEmpty() && recorded.boxes.isEmpty()) << c.height;
        EXPECT_EQ(seen.length, c.length) << c.height;
        // The first picture is set before the backdrop is captured, the second is the scaled and
        // coloured icon. The menu is attached only once that one is in place.
        EXPECT_EQ(seen.calls,
                  (std::vector<std::string>{"CreateMenu", "SetItemImage", "SetItemImage", "SetItemMenu"}))
            << c.height;
        EXPECT_EQ(seen.menu, &menu);
        EXPECT_TRUE(seen.highlight);
        EXPECT_EQ(seen.capturedRect, QRect(100, 0, 22, 22)) << c.height;  // the item less its last line
        EXPECT_EQ(item.BackDrop.size(), QSize(22, 22));
        EXPECT_EQ(item.BackDrop.pixelColor(0, 0), QColor(Qt::blue));
        ASSERT_EQ(seen.image.size(), c.size) << c.height;
        // The centre lies inside the filled square at all three sizes, so it shows the colour
        // given to the icon, while the corner shows that colouring leaves clear pixels clear.
        const QColor middle = seen.image.pixelColor(c.size.width() / 2, c.size.height() / 2);
        EXPECT_EQ(middle, QColor(c.grey, c.grey, c.grey)) << c.height;
        EXPECT_EQ(seen.image.pixelColor(0, 0).alpha(), 0) << c.height;  // the shape kept
    }
}

TEST(StatusItem, AStepThatSucceedsLateDoesNotFail) {
    auto bar = std::make_unique<FakeStatusBar>();
    // Two attempts fail and the third succeeds, which leaves two pauses and no trace in the code
    // or the boxes.
    bar->succeedAt["capture"] = 3;
    FakeStatusBar& seen = *bar;
    Recorded recorded;
    core::EasyStatusItem item(std::move(bar), squareIcon(), nullptr, true, recorded.services());
    EXPECT_EQ(item.FailureCode(), 0);
    EXPECT_EQ(seen.attempts["capture"], 3);
    EXPECT_EQ(recorded.pauses, (std::vector<int>{100, 100}));
    EXPECT_EQ(seen.menu, nullptr);  // none given
    EXPECT_TRUE(recorded.boxes.isEmpty());
}

TEST(StatusItem, SetImageShowsACopyWithItsMask) {
    auto bar = std::make_unique<FakeStatusBar>();
    FakeStatusBar& seen = *bar;
    Recorded recorded;
    core::EasyStatusItem item(std::move(bar), squareIcon(), nullptr, true, recorded.services());
    const QImage picture = squareIcon();
    item.SetImage(picture);
    EXPECT_EQ(seen.image, picture);
    // Equal pixels at different addresses: the item made a deep copy, since the fake's own
    // assignment would have kept the address.
    EXPECT_NE(seen.image.constBits(), picture.constBits());
    EXPECT_EQ(seen.image.pixelColor(0, 0).alpha(), 0);
}

TEST(StatusItem, TheIconIsBlackInTheShapeOfTheLogo) {
    QImage logo(10, 4, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.fillRect(0, 0, 5, 4, Qt::black);  // its left half dark, the rest clear
    // The painter has to let go of the image before it is read as the logo.
    painter.end();
    const QImage icon = core::statusIcon(logo);
    EXPECT_EQ(icon.size(), QSize(45, 45));
    EXPECT_EQ(icon.depth(), 32);
    // The logo lands with its top left corner at (5, 12) and is not enlarged. Its dark half, 5
    // wide and 4 high, therefore covers x 5 to 9 and y 12 to 15, and the checks sit on both sides
    // of those edges.
    EXPECT_EQ(icon.pixelColor(5, 12), QColor(0, 0, 0, 255));  // the logo's dark part, at (5, 12)
    EXPECT_EQ(icon.pixelColor(9, 15), QColor(0, 0, 0, 255));
    EXPECT_EQ(icon.pixelColor(10, 12).alpha(), 0);  // its clear part
    EXPECT_EQ(icon.pixelColor(4, 12).alpha(), 0);   // outside it
    EXPECT_EQ(icon.pixelColor(5, 16).alpha(), 0);
    // An empty logo gives a clear icon rather than a failure.
    EXPECT_EQ(core::statusIcon(QImage()).pixelColor(20, 20).alpha(), 0);
}

TEST(StatusItem, TheEngineMakesItsItemWithTheIconAndMenuAndClosesTheEarlierOne) {
    core_testing::EngineHarness h;
    testing_support::ScopedScriptedResponder boxes;
    core_testing::ScopedFakeWindows windows;
    // Bare pointers to bars that the items own. The first may be read only until a second item
    // replaces its own, after which just the number of bars is used.
    std::vector<FakeStatusBar*> bars;
    bool displayFails = false;
    int closed = 0;
    core::EngineParts parts = h.parts();
    // Runs anew for each item and reads displayFails at that moment, so a later change affects
    // only the next bar.
    parts.makeStatusBar = [&]() -> std::unique_ptr<core::StatusBarSeam> {
        auto bar = std::make_unique<FakeStatusBar>();
        if (displayFails) bar->succeedAt["display"] = 0;
        bar->closed = &closed;
        bars.push_back(bar.get());
        return bar;
    };
    core::Quorvane_Engine engine(parts);
    EXPECT_EQ(core::StatusItemProbe::StatusItem(engine), nullptr);  // nothing makes one by itself

    core::StatusItemProbe::CreateStatusItem(engine);
    ASSERT_NE(core::StatusItemProbe::StatusItem(engine), nullptr);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->length, 22.0f);
    EXPECT_EQ(bars[0]->menu, &engine.statusMenu());
    EXPECT_EQ(bars[0]->image.size(), QSize(22, 22));

    // A second item closes the first; this one fails at the display and says so.
    displayFails = true;
    EXPECT_EQ(closed, 0);
    core::StatusItemProbe::CreateStatusItem(engine);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(bars.size(), 2u);
    // The engine keeps the failed item, so its code can still be asked for.
    EXPECT_EQ(core::StatusItemProbe::StatusItem(engine)->FailureCode(), 5);
    EXPECT_TRUE(
        engine.AppLog().join('\n').contains(QStringLiteral("CGDisplayMBS.MainDisplay failed - code 5")));
    EXPECT_EQ(boxes->texts(), QStringList{"We are unable to create a status icon for some reason. Code 5"});
    EXPECT_TRUE(windows->calls.contains(QStringLiteral("LogShowAndScrollToBottom")));
}

}  // namespace
