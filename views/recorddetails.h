#pragma once

#include "logmessage.h"

#include <QPlainTextEdit>

// One record shown whole: every field on a line of its own and the message
// wrapped below them, read-only but selectable.
class RecordDetails : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit RecordDetails(QWidget* parent = nullptr);

    void showRecord(const LogMessage& record);
    void clearRecord();

    // The text showRecord puts up for record.
    static QString detailsText(const LogMessage& record);
};
