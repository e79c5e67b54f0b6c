/*
 * Builds the File and Edit menus once, as menus without a parent, and lends them to whichever bar
 * shows them. Object names tie the parts together: item() finds an action by its name, and the
 * Edit actions pass theirs to the command routine for the focused control. A bar does not own the
 * menus added to it, so this object must outlive their use and deletes them itself.
 */
#include "core/widgets/MainMenuBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "core/widgets/EditCommands.h"

namespace core {

MainMenuBar* MainMenuBar::instance() {
    // The QPointer turns null when the bar is deleted, so a later call builds a new one instead of
    // returning a dangling pointer.
    static QPointer<MainMenuBar> bar;
    if (!bar) bar = new MainMenuBar();
    return bar;
}

// Virtual calls in a constructor run this class's own versions; an override in a derived class is
// not reached from here.
MainMenuBar::MainMenuBar() {
    FileMenu();
    EditMenu();
}

MainMenuBar::~MainMenuBar() {
    delete ownWindow_;
    delete fileMenu_;
    delete editMenu_;
}

QMenu* MainMenuBar::addMenu(const QString& title, const QString& name) {
    auto* menu = new QMenu(title);
    menu->setObjectName(name);
    // item() compares the name of the menu's action, not of the menu, so both carry it.
    menu->menuAction()->setObjectName(name);
    return menu;
}

void MainMenuBar::FileMenu() {
    fileMenu_ = addMenu(QStringLiteral("&File"), QStringLiteral("FileMenu"));
    QAction* quit = addItem(fileMenu_, "FileQuit", "E&xit", "Ctrl+Q");
    quit->setMenuRole(QAction::QuitRole);
    // Queued, so quit() runs from the event loop after the click has been handled.
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Its handler is bound by the application object at start.
    addItem(fileMenu_, "mShowLog", "Show Log", "Ctrl+L");
}

void MainMenuBar::EditMenu() {
    editMenu_ = addMenu(QStringLiteral("&Edit"), QStringLiteral("EditMenu"));
    addItem(editMenu_, "EditUndo", "&Undo", "Ctrl+Z");
    addSeparator(editMenu_, "EditSeparator1");
    addItem(editMenu_, "EditCut", "Cu&t", "Ctrl+X");
    addItem(editMenu_, "EditCopy", "&Copy", "Ctrl+C");
    addItem(editMenu_, "EditPaste", "&Paste", "Ctrl+V");
    addItem(editMenu_, "EditClear", "&Delete", nullptr);
    addSeparator(editMenu_, "EditSeparator2");
    addItem(editMenu_, "EditSelectAll", "Select &All", "Ctrl+A");
    for (QAction* action : editMenu_->actions()) {
        if (action->isSeparator()) continue;
        const QString name = action->objectName();
        // The name is captured by value because the handler outlives this loop.
        connect(action, &QAction::triggered, this, [name] { performEditCommandOnFocus(name); });
    }
}

// An ampersand in the caption marks the access key; a null shortcut leaves the item without one.
QAction* MainMenuBar::addItem(QMenu* menu, const char* name, const char* caption, const char* shortcut) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    if (shortcut) action->setShortcut(QKeySequence(QLatin1String(shortcut)));
    return action;
}

void MainMenuBar::addSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
}

// Each menu's own action is tested before its entries, and the first match wins, so names have to
// be unique across both menus.
QAction* MainMenuBar::item(const QString& name) const {
    for (QMenu* menu : {fileMenu_, editMenu_}) {
        if (menu->menuAction()->objectName() == name) return menu->menuAction();
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name) return action;
        }
    }
    return nullptr;
}

QList<QAction*> MainMenuBar::menuActions() const {
    return {fileMenu_->menuAction(), editMenu_->menuAction()};
}

void MainMenuBar::attachTo(QMainWindow* window) const {
    QMenuBar* own = window->menuBar();
    own->addMenu(fileMenu_);
    own->addMenu(editMenu_);
}

void MainMenuBar::showAsWindow() {
    if (!ownWindow_) {
        ownWindow_ = new QMenuBar();
        // A native bar would move into the desktop's global menu bar where there is one, leaving
        // this window without its menus.
        ownWindow_->setNativeMenuBar(false);
        ownWindow_->setWindowTitle(QStringLiteral("Quorvane"));
        ownWindow_->addMenu(fileMenu_);
        ownWindow_->addMenu(editMenu_);
    }
    ownWindow_->show();
}

bool MainMenuBar::shownAsWindow() const { return ownWindow_ && ownWindow_->isVisible(); }

}  // namespace core
