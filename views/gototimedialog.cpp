/*
 * Asks for a time as text and turns it into a decimal time code, yyMMddhhmmss followed by six
 * digits of fraction. The OK button leads to accept(), which hands the text to the static
 * parseTime() and either closes the dialog with the code in chosen or keeps it open with a
 * message. The reference code supplies the placeholder and the date for a text that names none.
 */
#include "gototimedialog.h"

#include "timecode.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

GoToTimeDialog::GoToTimeDialog(quint64 referenceTime, QWidget* parent)
    : QDialog(parent), reference(referenceTime)
{
    setObjectName(QStringLiteral("GoToTimeDialog"));
    setWindowTitle(tr("跳转到时间"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(tr("时间（如 09:41 或 23/11/28 09:41:07.5；不写日期时为当前记录的日期）："), this);
    prompt->setObjectName(QStringLiteral("promptLabel"));
    layout->addWidget(prompt);
    timeEdit = new QLineEdit(this);
    timeEdit->setObjectName(QStringLiteral("timeEdit"));
    if (isValidTimeCode(reference))
        timeEdit->setPlaceholderText(timeCodeToText(reference));
    layout->addWidget(timeEdit);
    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setStyleSheet(QStringLiteral("color: #c00000;"));
    messageLabel->setWordWrap(true);
    messageLabel->hide();
    layout->addWidget(messageLabel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &GoToTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &GoToTimeDialog::reject);
    // textEdited comes from the user's typing only, so the message of a refused text goes away
    // with the next change to it.
    connect(timeEdit, &QLineEdit::textEdited, messageLabel, &QLabel::hide);
}

void GoToTimeDialog::accept()
{
    const QString text = timeEdit->text().trimmed();
    // parseTime writes chosen only on success, so a refused text leaves the earlier value in
    // place.
    if (!parseTime(text, reference, &chosen)) {
        messageLabel->setText(
            tr("无法识别的时间“%1”：请输入 时:分[:秒[.小数]]，前面可加 年/月/日").arg(text));
        messageLabel->show();
        timeEdit->setFocus();
        timeEdit->selectAll();
        return;
    }
    QDialog::accept();
}

bool GoToTimeDialog::parseTime(const QString& text, quint64 referenceTime, quint64* code)
{
    // Groups 1 to 4 hold the date and 5 to 8 the time. The back-reference wants the same separator
    // twice, so 23/11-28 does not match, and a fraction is read only after seconds.
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(?:(\\d{2}|\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2}))?"
        "\\s*(?:(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,6}))?)?)?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const bool withDate = match.capturedLength(1) > 0;
    const bool withTime = match.capturedLength(5) > 0;
    // A date and a time need a space between them.
    if (!withDate && !withTime)
        return false;
    // 23/11/2809:41 matches the form with day 28 and hour 09 touching, which shows as equal
    // offsets.
    if (withDate && withTime && match.capturedStart(5) == match.capturedEnd(4))
        return false;

    quint64 day = 0;  // yyMMdd
    if (withDate) {
        int year = match.captured(1).toInt();
        if (match.capturedLength(1) == 4) {
            if (year < 2000 || year > 2099)
                return false;
            year -= 2000;
        }
        day = quint64(year) * 10000 + match.captured(3).toULongLong() * 100 +
              match.captured(4).toULongLong();
    } else {
        if (!isValidTimeCode(referenceTime))
            return false;
        // Drops the twelve digits of the time: 231128094107500000 becomes 231128.
        day = referenceTime / Q_UINT64_C(1000000000000);
    }
    quint64 clock = 0;  // hhmmss
    quint64 micro = 0;
    if (withTime) {
        clock = match.captured(5).toULongLong() * 10000 + match.captured(6).toULongLong() * 100 +
                match.captured(7).toULongLong();
        const QString fraction = match.captured(8);
        // Padding on the right gives the digits their weight: 5 becomes 500000, 512 becomes
        // 512000, and no fraction becomes 0.
        micro = fraction.leftJustified(6, QLatin1Char('0')).toULongLong();
    }
    const quint64 result = day * Q_UINT64_C(1000000000000) + clock * 1000000 + micro;
    // The clock fields are not range-checked above: 9:75 gives clock 97500 and is refused only
    // here, before code is written.
    if (!isValidTimeCode(result))
        return false;
    *code = result;
    return true;
}
