#include "testsettings.h"

#include <QSettings>
#include <QTest>

TestSettings::TestSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void TestSettings::reset()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("LogViewer")).clear();
}

namespace {

QtMessageHandler previousHandler = nullptr;

void unmatchedSlotHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    if (type == QtWarningMsg && msg.contains(QLatin1String("No matching signal")))
        QFAIL(qPrintable(msg));
    if (previousHandler)
        previousHandler(type, context, msg);
}

}  // namespace

void failOnUnmatchedSlots()
{
    previousHandler = qInstallMessageHandler(unmatchedSlotHandler);
}
