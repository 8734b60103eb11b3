#include "recorddetails.h"

#include "timecode.h"

RecordDetails::RecordDetails(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("recordDetails"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString RecordDetails::detailsText(const LogMessage& record)
{
    QStringList lines;
    lines << tr("类型：%1").arg(typeNames.value(record.type, QString::number(record.type)));
    lines << tr("线程号：%1").arg(record.threadId);
    lines << tr("时间：%1").arg(timeCodeToText(record.timeCode));
    lines << tr("来源：%1").arg(record.fromCamera ? QStringLiteral("ZelkC")
                                                 : QStringLiteral("ZelkBoard"));
    if (record.lineNumber != -1)
        lines << tr("源文件：%1:%2").arg(record.sourceFile).arg(record.lineNumber);
    else
        lines << tr("源文件：无");
    lines << tr("消息：") << record.message;
    return lines.join(QLatin1Char('\n'));
}

void RecordDetails::showRecord(const LogMessage& record)
{
    setPlainText(detailsText(record));
}

void RecordDetails::clearRecord()
{
    clear();
}
