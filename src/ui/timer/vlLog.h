#pragma once

#include <QWidget>

#include "ui/timer/LogViewSync.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace platform {
class EdgeLocks;
}

namespace ui {

// The log window: shows the engine's in-memory log, follows its end while
// "Auto scroll" is ticked and echoes typed lines into the log. One at a
// time; reach it through instance().
class vlLog : public QWidget {
    Q_OBJECT

public:
    // The open log window; creates and shows one when none is open.
    static vlLog* instance();
    // The open log window, or nullptr.
    static vlLog* find();

    explicit vlLog(QWidget* parent = nullptr);
    ~vlLog() override;

    // Shows the window and brings it to the front.
    void Show();
    // Shows the window, logs the request to contact support on the first
    // call of the run, and scrolls to the end of what is shown.
    void ShowAndScrollToBottom();
    // Brings the shown text up to date with the in-memory log.
    void RenderLog();
    void ScrollToBottom();

    // ---- Controls
    QPlainTextEdit* txtLog() const { return txtLog_; }
    QTimer* tRefresh() const { return tRefresh_; }
    QCheckBox* chkAutoScroll() const { return chkAutoScroll_; }
    QPushButton* btnBottom() const { return btnBottom_; }
    QLineEdit* txtCommand() const { return txtCommand_; }
    QLabel* lblPrompt() const { return lblPrompt_; }

    // ---- Handlers
    void tRefresh_Action();
    void btnBottom_Action();
    // Given the key's text; Return echoes the field into the log. Always
    // false: the field handles every key as usual.
    bool txtCommand_KeyDown(const QString& key);
    // The "FileClose" command: closes the window; handled.
    bool _FileClose_Action();

    // True once the support banner has been written in this run.
    static bool bannerWritten();
    // For tests: forget that the banner was written.
    static void resetBannerForTesting();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void Event_Open();
    void Event_Activate();
    void Event_Close();
    void setScrollPosition(qint64 position);
    qint64 bottomPosition() const;

    QPlainTextEdit* txtLog_ = nullptr;
    QTimer* tRefresh_ = nullptr;
    QCheckBox* chkAutoScroll_ = nullptr;
    QPushButton* btnBottom_ = nullptr;
    QLineEdit* txtCommand_ = nullptr;
    QLabel* lblPrompt_ = nullptr;

    platform::EdgeLocks* locks_ = nullptr;
    LogViewSync sync_;
    bool closed_ = false;
};

}  // namespace ui
