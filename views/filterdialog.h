#pragma once

#include "filterpreset.h"
#include "logfilter.h"

#include <QDialog>

class QShowEvent;

// The filter command's modal dialog: time range, record types, keyword with
// its options, thread numbers and devices. Created once and run again for
// every filter command, so the widgets keep the user's last choice; on every
// show the time editors and the pick lists catch up with the log model.
class FilterDialog : public QDialog
{
    Q_OBJECT

public:
    // Indexes of comboBox_logTime.
    enum TimeChoice {
        AnyTime,
        LastHour,
        Last12Hours,
        Last24Hours,
        Last7Days,
        CustomRange
    };

    explicit FilterDialog(QWidget* parent = nullptr);
    ~FilterDialog() override;

    // The criteria the widgets describe.
    LogFilter logFilter() const;
    // Moves the time editors that sit at their bounds to the model's time span
    // and rebuilds a pick list whose items differ from the model's list.
    void updateFromModel();
    // Chooses "自定义范围" with the editors at begin and end, pulled into the
    // model's span.
    void setCustomRange(const QDateTime& begin, const QDateTime& end);

    // The choices of the widgets as a preset: the range as chosen, the
    // ticked types, both keywords with their options, the thread numbers and
    // devices as logFilter() takes them.
    FilterPreset preset() const;
    // Puts a preset into the widgets; a span before the latest record is
    // worked out from the model now, fixed times are kept as they are.
    void applyPreset(const FilterPreset& preset);
    // Fills the "预设" list from the presets folder.
    void refreshPresetList();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_comboBox_logTime_currentIndexChanged(int index);
    void on_dateTimeEdit_begin_editingFinished();
    void on_dateTimeEdit_end_editingFinished();
    void on_pushButton_OK_clicked();
    void on_pushButton_cancle_clicked();
    void on_comboBox_preset_activated(int index);
    void on_pushButton_savePreset_clicked();
    void on_pushButton_importPreset_clicked();
    void on_pushButton_exportPreset_clicked();

private:
    struct Ui;

    // Shows what is wrong with either keyword in an error box; true when
    // something was.
    bool refusePatterns();
    // Selects the preset of the file in the list, if it is there.
    void selectPreset(const QString& fileName);

    Ui* ui = nullptr;
};
