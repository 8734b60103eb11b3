#pragma once

#include <QStringList>

#include <functional>

class QObject;
class QWidget;

// Writes the lines, each ended by "\r\n" as the libraries write them, creating
// missing folders; returns the file's absolute path. Aborts the test program
// when the file cannot be written.
QString writeLogFile(const QString& path, const QStringList& lines);

// Calls handle with the next modal widget as soon as one is shown (a message
// box or a dialog run with exec()); the watch lives as long as context.
void onNextModal(QObject* context, std::function<void(QWidget*)> handle);
