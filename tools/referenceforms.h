#pragma once

#include "logmessage.h"

#include <QColor>
#include <QMap>

// The straightforward forms of the line reader and the board-name rules, with a
// regular expression built on every call. The viewer uses hand-written
// equivalents; these stay as the oracle they are compared with.
namespace ReferenceForms {

bool parseLine(const QString& line, LogMessage* msg);
QString boardNameOf(const QString& message);
// The colour of the first key (in key order) whose "board:" pattern occurs in the message.
QColor boardColorOf(const QMap<QString, QColor>& boardColors, const QString& message);

}  // namespace ReferenceForms
