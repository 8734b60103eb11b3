// zelkcrashnotice CAPTION TEXT: the box that tells the user where the dump of
// a crashed viewer lies. The crash watchdog starts it; the crashed process
// itself shows nothing.

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: zelkcrashnotice CAPTION TEXT\n");
        return 2;
    }
    const QString caption = QString::fromUtf8(argv[1]);
    const QString text = QString::fromUtf8(argv[2]);

    // Where no one could close the box, the text goes to standard error.
    const bool screen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                        !qEnvironmentVariableIsEmpty("DISPLAY") ||
                        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!screen) {
        fprintf(stderr, "%s\n", argv[2]);
        return 0;
    }
    // The caption and text are not the toolkit's options.
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    const QString platform = QApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        fprintf(stderr, "%s\n", argv[2]);
        return 0;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
    return 0;
}
