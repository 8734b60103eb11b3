#include "mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    int result = 0;
    {
        QApplication app(argc, argv);
        MainWindow window;
        window.show();
        result = app.exec();
    }
    return result;
}
