#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for a time to go to in a log table: "09:41", "09:41:07.5",
// "23/11/28 09:41:07.512" and the like; without a date the time is taken on
// the date of a reference record. Text it cannot read keeps the dialog open
// with a message saying so.
class GoToTimeDialog : public QDialog
{
    Q_OBJECT

public:
    // reference: the time code of the record whose date a time without one
    // takes (the table's current record).
    explicit GoToTimeDialog(quint64 reference, QWidget* parent = nullptr);

    // The time code read from the text when the dialog was accepted.
    quint64 time() const { return chosen; }

    // Reads text as [yy/MM/dd or yyyy/MM/dd] [h:mm[:ss[.f]]] (at least one of
    // the two; "-" may part the date too) into a time code: the parts left
    // out are the start of the day or of the minute, the date left out is
    // reference's. False for text that is not such a time, for a date or
    // time that does not exist, and for a time without a date when reference
    // is no real time.
    static bool parseTime(const QString& text, quint64 reference, quint64* code);

public slots:
    void accept() override;

private:
    quint64 reference;
    quint64 chosen = 0;
    QLineEdit* timeEdit = nullptr;
    QLabel* messageLabel = nullptr;
};
