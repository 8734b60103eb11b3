#pragma once

#include <QMenu>

// 帮助: the about box, with the versions and where the settings and the
// archive are kept.
class HelpMenu : public QMenu
{
    Q_OBJECT

public:
    // The about box goes to window; archiveFolder is where the records are
    // archived at the limit.
    HelpMenu(QWidget* window, const QString& archiveFolder, QWidget* parent);

private:
    void showAbout();

    QWidget* const window;
    const QString archiveFolder;
};
