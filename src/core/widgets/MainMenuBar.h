#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;

namespace core {

// The program's one menu bar: File (Exit, Show Log) and Edit (the standard
// text commands). Items carry their names as object names ("FileQuit",
// "mShowLog", "EditCut", ...), which is what handlers key on.
//
// It holds the menus, not a bar widget: each window shows them in its own
// bar, so none is built before the first window needs one.
class MainMenuBar : public QObject {
    Q_OBJECT

public:
    // The one bar, built on first use.
    static MainMenuBar* instance();

    MainMenuBar();
    ~MainMenuBar() override;

    virtual void FileMenu();
    virtual void EditMenu();

    // The item (or menu action) of that name, or nullptr.
    QAction* item(const QString& name) const;
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    // The menus' own actions, in bar order.
    QList<QAction*> menuActions() const;

    // Gives a window the bar's menus in its own menu bar; the items stay the
    // bar's, so every window shares them.
    void attachTo(QMainWindow* window) const;

    // With no window open, shows the menus in a bar of their own, so the
    // program stays reachable (Exit, Show Log).
    void showAsWindow();
    bool shownAsWindow() const;

private:
    QMenu* addMenu(const QString& title, const QString& name);
    QAction* addItem(QMenu* menu, const char* name, const char* caption, const char* shortcut);
    void addSeparator(QMenu* menu, const char* name);

    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QPointer<QMenuBar> ownWindow_;
};

}  // namespace core
