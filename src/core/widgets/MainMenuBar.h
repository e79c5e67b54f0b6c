#pragma once

#include <QMenuBar>

class QAction;
class QMainWindow;
class QMenu;

namespace core {

// The program's one menu bar: File (Exit, Show Log) and Edit (the standard
// text commands). Items carry their names as object names ("FileQuit",
// "mShowLog", "EditCut", ...), which is what handlers key on.
class MainMenuBar : public QMenuBar {
    Q_OBJECT

public:
    // The one bar, built on first use.
    static MainMenuBar* instance();

    MainMenuBar();

    virtual void FileMenu();
    virtual void EditMenu();

    // The item (or menu action) of that name, or nullptr.
    QAction* item(const QString& name) const;
    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }

    // Gives a window the bar's menus in its own menu bar; the items stay the
    // bar's, so every window shares them.
    void attachTo(QMainWindow* window) const;

private:
    QAction* addItem(QMenu* menu, const char* name, const char* caption, const char* shortcut);
    void addSeparator(QMenu* menu, const char* name);

    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
};

}  // namespace core
