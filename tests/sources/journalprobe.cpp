// Writes a session journal and is killed in the middle of it: the viewer that
// ends without a clean close. Usage: journalprobe FOLDER RECORDS; prints the
// session's stem once every record is on the disk, then kills itself.

#include "journalwriter.h"

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    JournalWriter journal(QString::fromLocal8Bit(argv[1]));
    QString error;
    if (!journal.start(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int records = QByteArray(argv[2]).toInt();
    for (int i = 0; i < records; ++i) {
        const bool camera = i % 2 == 0;
        QByteArray line = QStringLiteral("[info]|%1|{23/11/28 09:00:%2.000000}<%3:7>probe %4\r\n")
                              .arg(i % 5)
                              .arg(i % 60, 2, 10, QLatin1Char('0'))
                              .arg(camera ? QStringLiteral("zc_api.cpp") : QStringLiteral("zb_api.cpp"))
                              .arg(i)
                              .toUtf8();
        journal.submit(camera, line, 1);
    }
    while (journal.stats().records < records || journal.stats().syncs == 0)
        QThread::msleep(5);
    std::printf("%s\n", qPrintable(journal.sessionStem()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
