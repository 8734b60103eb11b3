#pragma once

#include <QCoreApplication>
#include <QStringList>

// The window's title: the application's name after where the records come
// from, the libraries that are connected or else the files that are open.
class WindowTitle
{
    Q_DECLARE_TR_FUNCTIONS(WindowTitle)

public:
    static QString of(bool cameraConnected, bool boardConnected, const QStringList& files);
};
