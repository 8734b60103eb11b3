/*
 * Builds a help menu with one entry, whose box shows the program and Qt versions, the settings
 * file and the archive folder.
 */
#include "helpmenu.h"

#include "appsettings.h"

#include <QDir>
#include <QMessageBox>

HelpMenu::HelpMenu(QWidget* window, const QString& archiveFolder, QWidget* parent)
    : QMenu(tr("帮助"), parent), window(window), archiveFolder(archiveFolder)
{
    setObjectName(QStringLiteral("menu_help"));
    auto* about = new QAction(tr("关于"), window);
    about->setObjectName(QStringLiteral("action_about"));
    connect(about, &QAction::triggered, this, &HelpMenu::showAbout);
    addAction(about);
}

void HelpMenu::showAbout()
{
    // One arg() call with four strings fills the places in a single pass, so a path containing
    // "%1" is shown as it is. Chained calls would substitute inside it.
    const QString text = tr("ZelkLogViewer %1\n"
                            "Qt %2\n"
                            "设置文件：%3\n"
                            "存档文件夹：%4")
                             .arg(QStringLiteral(ZELK_VERSION), QString::fromLatin1(qVersion()),
                                  QDir::toNativeSeparators(openAppSettings()->fileName()),
                                  QDir::toNativeSeparators(archiveFolder));
    QMessageBox::about(window, tr("关于"), text);
}
