// zelkcrashnotice CAPTION TEXT: the box that tells the user where the dump of
// a crashed viewer lies. The crash watchdog starts it; the crashed process
// itself shows nothing.

#include "uilanguage.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// The crashed process writes the notice in this Chinese form, as it cannot
// load translations at that point. Here it is read back and shown in the
// language of the viewer.
const char noticeFormat[] = QT_TRANSLATE_NOOP("CrashNotice", "程序崩溃！ \n%1 的转储文件为： %2.");

QString translatedNotice(const QString& text)
{
    // The fixed pieces around the name and the path, taken from the format.
    const QString format = QString::fromUtf8(noticeFormat);
    const int nameAt = format.indexOf(QLatin1String("%1"));
    const int pathAt = format.indexOf(QLatin1String("%2"));
    const QString head = format.left(nameAt);
    const QString middle = format.mid(nameAt + 2, pathAt - nameAt - 2);
    const QString tail = format.mid(pathAt + 2);
    const int split = text.indexOf(middle);
    if (!text.startsWith(head) || !text.endsWith(tail) || split < head.size())
        return text;
    const QString name = text.mid(head.size(), split - head.size());
    const int pathStart = split + middle.size();
    const QString path = text.mid(pathStart, text.size() - tail.size() - pathStart);
    return QCoreApplication::translate("CrashNotice", noticeFormat).arg(name, path);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: zelkcrashnotice CAPTION TEXT\n");
        return 2;
    }
    const QString caption = QString::fromUtf8(argv[1]);
    QString text = QString::fromUtf8(argv[2]);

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
    if (UiLanguage::apply(&app))
        text = translatedNotice(text);
    const QString platform = QApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        fprintf(stderr, "%s\n", text.toUtf8().constData());
        return 0;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box.exec();
    return 0;
}
