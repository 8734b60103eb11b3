#include "testsettings.h"

#include "appsettings.h"

#include <QSettings>
#include <QTest>

TestSettings::TestSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    disableStartupConnections();
}

void TestSettings::reset()
{
    clearAll();
    disableStartupConnections();
}

void TestSettings::clearAll()
{
    openAppSettings()->clear();
}

void TestSettings::disableStartupConnections()
{
    const auto settings = openAppSettings();
    settings->setValue(QStringLiteral("ZelkC"), 0);
    settings->setValue(QStringLiteral("ZelkBoard"), 0);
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
