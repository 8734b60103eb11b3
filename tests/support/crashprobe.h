#pragma once

#include <QString>

// Looks at a running viewer from outside, for the tests that crash one.

// Whether the process has a SIGSEGV handler installed: the crash handler is
// in place.
bool catchesSegv(qint64 pid);
// The viewer's crash watchdog: its child named "ZelkCrashWatch"; 0 if none.
qint64 watchdogOf(qint64 viewer);
// The notice that names a viewer's dump file.
QString crashNoticeText(const QString& dumpPath);
