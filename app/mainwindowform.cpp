/*
 * Builds the main window's fixed widgets and commands in one pass and hands out the ones needed
 * later through the struct's members. A local table describes the actions; a loop turns each row
 * into a QAction and stores it through the row's pointer to a member, so the steps after the loop
 * can use those members. Start states come next, then the central widget, menus, type tool bar and
 * status bar. The members are null until setupUi has run, and the objects belong to the window, so
 * the struct deletes nothing.
 */
#include "mainwindowform.h"

#include "appsettings.h"
#include "mainwindow.h"

#include <QAction>
#include <QGridLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

void MainWindowForm::setupUi(QMainWindow* window)
{
    window->setObjectName(QStringLiteral("MainWindow"));
    window->resize(832, 425);
    window->setWindowTitle(QStringLiteral("ZelkLogViewer"));

    // Each row holds the address of the member to fill: a new action needs a member in the struct
    // and a row here, and a member without a row stays null.
    const struct {
        QAction** action;
        const char* objectName;
        QString text;
        QString toolTip;
        const char* shortcut;
        bool checkable;
    } form[] = {
        {&action_open, "action_open", MainWindow::tr("打开"), MainWindow::tr("打开日志文件"), "Ctrl+O",
         false},
        {&action_save, "action_save", MainWindow::tr("保存"), QString(), "Ctrl+S", false},
        {&actionSaveFilter, "actionSaveFilter", MainWindow::tr("保存筛选结果"), QString(), "", false},
        {&actionConnect, "actionConnect", MainWindow::tr("连接"), MainWindow::tr("日志连接"), "", false},
        {&actionStayOnTop, "actionStayOnTop", MainWindow::tr("窗口置顶"), MainWindow::tr("窗口置顶"), "",
         true},
        {&actionScrollBottom, "actionScrollBottom", MainWindow::tr("自动滚动到底部"),
         MainWindow::tr("日志刷新时，表格是否滚动到底部"), "", true},
        {&action_combine, "action_combine", MainWindow::tr("合并显示"),
         MainWindow::tr("将ZelkC和ZelkBoard的日志合并显示"), "", true},
        {&action_lastMarker, "action_lastMarker", MainWindow::tr("上一处标记"),
         MainWindow::tr("跳转到上一处标记的行"), "Ctrl+Up", false},
        {&action_nextMarker, "action_nextMarker", MainWindow::tr("下一处标记"),
         MainWindow::tr("跳转到下一处标记的行"), "Ctrl+Down", false},
        {&action_search, "action_search", MainWindow::tr("搜索"), MainWindow::tr("在日志中搜索内容"),
         "Ctrl+F", false},
        {&action_filter, "action_filter", MainWindow::tr("筛选"), MainWindow::tr("筛选日志内容"), "Ctrl+T",
         false},
        {&action_clear, "action_clear", MainWindow::tr("清空"), MainWindow::tr("清空日志"), "", false},
        {&actionInfo, "actionInfo", QStringLiteral("Info(0)"), QString(), "", true},
        {&actionWarning, "actionWarning", QStringLiteral("Warning(0)"), QString(), "", true},
        {&actionError, "actionError", QStringLiteral("Error(0)"), QString(), "", true},
        {&action_quit, "action_quit", MainWindow::tr("退出"), QString(), "Ctrl+Q", false},
    };
    for (const auto& entry : form) {
        auto* action = new QAction(entry.text, window);
        action->setObjectName(QString::fromLatin1(entry.objectName));
        // Left unset when empty, so that QAction derives the tool tip from its text, as for 保存.
        if (!entry.toolTip.isEmpty())
            action->setToolTip(entry.toolTip);
        // An empty string makes an empty key sequence, which leaves the action with no shortcut.
        action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        action->setCheckable(entry.checkable);
        *entry.action = action;
    }
    // Set before the connection below, so that taking over the stored value does not write it
    // straight back.
    actionScrollBottom->setChecked(
        openAppSettings()->value(QStringLiteral("ScrollBottom"), false).toBool());
    QObject::connect(actionScrollBottom, &QAction::toggled, window,
                     [](bool on) { openAppSettings()->setValue(QStringLiteral("ScrollBottom"), on); });
    action_combine->setChecked(true);
    // Must follow the loop, as only checkable actions can be checked.
    for (QAction* type : {actionInfo, actionWarning, actionError})
        type->setChecked(true);

    auto* centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* gridLayout = new QGridLayout(centralwidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    window->setCentralWidget(centralwidget);

    auto* menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    // The menu bar owns the menu, but shows it only once the menu's own action is added to it.
    const auto addMenu = [menubar](const char* objectName, const QString& title) {
        auto* menu = new QMenu(title, menubar);
        menu->setObjectName(QString::fromLatin1(objectName));
        menubar->addAction(menu->menuAction());
        return menu;
    };
    fileMenu = addMenu("menu", MainWindow::tr("文件"));
    settingsMenu = addMenu("menu_2", MainWindow::tr("设置"));
    editMenu = addMenu("menu_3", MainWindow::tr("编辑"));
    window->setMenuBar(menubar);

    toolBar = new QToolBar(window);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setWindowTitle(MainWindow::tr("日志类型"));
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    // The buttons follow their actions: a new text or check state set on actionInfo shows here
    // too.
    toolBar->addActions({actionInfo, actionWarning, actionError});

    auto* statusbar = new QStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);
}
