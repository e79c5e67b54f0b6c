#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace core {

// Geometry of the status-bar icon: the image is shrunk to the menu bar's
// height and never enlarged.
struct StatusIconScale {
    double factor = 1.0;
    int width = 0;
    int height = 0;
    float length = 0.0f;  // the item's length in the status bar
};

StatusIconScale statusIconScale(int imageWidth, int imageHeight, int menuBarHeight);

// A step that acquires something is tried up to five times, pausing 100 ms
// before each retry. True as soon as an attempt succeeds.
bool retryStatusItemStep(const std::function<bool()>& attempt, const std::function<void(int ms)>& pause);

// The log line and box text of a failed step of building the status item
// (codes 1 to 7).
struct StatusItemFailure {
    QString logLine;
    QString boxText;
};
StatusItemFailure statusItemFailure(int code);

class StatusMenu;

// The status area of this desktop as the status item uses it. The real one
// (a system-tray icon) lives with the widgets; without one, or in tests,
// another stands in. "Nothing" results (a null image, an empty rectangle,
// false) are failures the item retries.
class StatusBarSeam {
public:
    virtual ~StatusBarSeam() = default;
    // Height of the bar the item sits in; 0 when there is none.
    virtual int MenuBarHeight() = 0;
    // The display the item is shown on can be reached.
    virtual bool MainDisplay() = 0;
    // Puts the item into the status area, length pixels wide.
    virtual void CreateMenu(float length) = 0;
    // Where the item is on the screen.
    virtual QRect ItemRect() = 0;
    // The screen inside rect, as the display shows it.
    virtual QImage CreateImageForRect(const QRect& rect) = 0;
    virtual void SetItemImage(const QImage& image) = 0;
    virtual void SetItemMenu(const StatusMenu& menu) = 0;
    virtual void SetHighlightMode(bool highlight) = 0;
    virtual bool DarkMode() = 0;
    // Takes the item out of the status area.
    virtual void Close() = 0;
};

// The status area the engine's status item uses: the installed maker's, or
// one without any status area when none is installed.
std::unique_ptr<StatusBarSeam> makeStatusBar();
void setStatusBarMaker(std::function<std::unique_ptr<StatusBarSeam>()> maker);

// The status icon: 45 x 45, black, shaped by the small logo drawn into its
// cleared mask at (5, 12).
QImage statusIcon(const QImage& logo);

// A status-bar item with a scaled icon coloured for the bar and the status
// menu. Each step that acquires something is retried; a step that fails
// for good logs its line, shows the log window and a box with its code, and
// ends the construction (the item keeps what it has).
class EasyStatusItem {
public:
    struct Services {
        std::function<void(const QString& line)> log;  // the engine's log, "APP"
        std::function<void()> showLog;                 // the log window, scrolled to its end
        std::function<void(const QString& text)> message;
        std::function<void(int ms)> pause;
    };
    // Services left empty are the program's own.
    EasyStatusItem(std::unique_ptr<StatusBarSeam> bar, const QImage& image, const StatusMenu* menu, bool flag,
                   Services services = {});

    // Shows a copy of image (its mask kept) as the item's image.
    void SetImage(const QImage& image);
    void Close();

    // The screen under the item as construction found it.
    QImage BackDrop;
    QImage mmyImage;

    // The code of the step that failed, 0 when construction ran through.
    int FailureCode() const { return failure_; }
    StatusBarSeam& bar() { return *bar_; }

private:
    void construct(QImage image, const StatusMenu* menu);
    bool retried(const std::function<bool()>& attempt);
    void fail(int code);

    std::unique_ptr<StatusBarSeam> bar_;
    Services services_;
    int failure_ = 0;
};

}  // namespace core
