#pragma once

#include "logmessage.h"

#include <QStringList>
#include <QVector>

#include <functional>

class QObject;
class QThread;
class QWidget;

// Writes the lines, each ended by "\r\n" as the libraries write them, creating
// missing folders; returns the file's absolute path. Aborts the test program
// when the file cannot be written.
QString writeLogFile(const QString& path, const QStringList& lines);

// Starts thread and runs a local event loop, as the window would, until it
// has finished (at most timeoutMs, then waits as long for it); delivers what
// it posted. Returns whether it finished.
bool runToEnd(QThread& thread, int timeoutMs);

// Calls handle with the next modal widget as soon as one is shown (a message
// box or a dialog run with exec()); the watch lives as long as context.
void onNextModal(QObject* context, std::function<void(QWidget*)> handle);

// Every widget test program fails a test that meets a modal box nobody
// answers for this long (ms), and closes the box (tests/support/modalguard.cpp).
constexpr int unexpectedModalGraceMs = 5000;
// Whether an onNextModal handler is running for modal right now.
bool modalIsBeingAnswered(const QWidget* modal);

// 23/11/28 09:41:00.000000, the time timedRecords counts from.
constexpr quint64 timedRecordsBase = Q_UINT64_C(231128094100000000);

// "i0 w1000 e1000": a record per word of thread 1, its type letter and its
// time in milliseconds after timedRecordsBase (negative: before); the word is
// its message.
QVector<LogMessage> timedRecords(const QString& layout);
