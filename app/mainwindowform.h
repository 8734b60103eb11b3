#pragma once

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;

// The main window's form, made in code as a designer form would be: the
// actions whose commands are the window's on_… slots, the menu bar with its
// three menus, the type tool bar and the status bar, all children of the
// window under their fixed object names. The window puts the actions and
// the parts' own actions into the menus, then connects its slots by name.
struct MainWindowForm
{
    void setupUi(QMainWindow* window);

    QMenu* fileMenu = nullptr;
    QMenu* settingsMenu = nullptr;
    QMenu* editMenu = nullptr;
    QToolBar* toolBar = nullptr;

    QAction* action_open = nullptr;
    QAction* action_save = nullptr;
    QAction* actionSaveFilter = nullptr;
    QAction* actionConnect = nullptr;
    QAction* actionStayOnTop = nullptr;
    // Remembered like the table's columns; off on a first start.
    QAction* actionScrollBottom = nullptr;
    QAction* action_combine = nullptr;
    QAction* action_lastMarker = nullptr;
    QAction* action_nextMarker = nullptr;
    QAction* action_search = nullptr;
    QAction* action_filter = nullptr;
    QAction* action_clear = nullptr;
    QAction* actionInfo = nullptr;
    QAction* actionWarning = nullptr;
    QAction* actionError = nullptr;
    QAction* action_quit = nullptr;
};
