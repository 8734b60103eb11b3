/*
 * Builds the filter form in code and translates between its widgets, a LogFilter for the log model
 * and a FilterPreset kept on disk. The nested Ui creates and names the widgets, and the slots are
 * wired from those names. The time editors carry the actual span for each time choice: the choice
 * slot, the custom range and a preset write into them, and logFilter() reads them back against the
 * model's valid time range. A change therefore has to set an editor's allowed range before its
 * value, because a value outside the range is cut to it. The preset slots go through preset() and
 * applyPreset(), and the keywords are checked before anything is accepted, saved or exported.
 */
#include "filterdialog.h"

#include "logmessage.h"
#include "logmodel.h"
#include "patterncheck.h"
#include "qcheckcombobox.h"
#include "timecode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void setFixedSizePolicy(QWidget* widget)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    // A newly made policy has height-for-width switched off, so the widget's own setting is
    // carried over; otherwise a label that wraps its text would lose it.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// A time code keeps only two digits of the year, so it can hold the years
// 2000 to 2099 only; a date outside would wrap into that century.
QDateTime representable(const QDateTime& dt)
{
    // Both limits are in local time, like the editors. The editors' starting value of 14 September
    // 1752 becomes 2000-01-01 00:00:00.000, and one in the year 9999 becomes 2099-12-31
    // 23:59:59.999.
    const QDateTime lowest(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    const QDateTime highest(QDate(2099, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime);
    return qBound(lowest, dt, highest);
}

// Rebuilds the pick list, fully ticked, unless it already holds exactly the
// model's values; an empty list from the model (after a clear) changes nothing.
template <typename T>
void refreshPickList(QCheckComboBox* box, const QList<T>& values)
{
    if (values.isEmpty())
        return;
    // The comparison depends on order: a box holding 1, 2 is rebuilt when the model gives 2, 1.
    // Leaving an equal list alone is what keeps the user's ticks from one showing to the next,
    // since a rebuild ticks everything again.
    const QVariantList items = box->allItems();
    bool same = items.size() == values.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = items.at(i).value<T>() == values.at(i);
    if (same)
        return;
    box->clear();
    for (const T& value : values)
        box->addCheckItem(value);
    // Adding items to an emptied box can make the first one current; the ticks are the choice
    // here, so no row stays current.
    box->setCurrentIndex(-1);
    box->updateText();
}

// The ticked values of a pick list as a criterion: none when nothing or
// everything is ticked.
template <typename T>
QList<T> pickListCriterion(const QCheckComboBox* box)
{
    // With five items, two ticked give those two values, while five or none ticked give an empty
    // list. The two extremes cannot be told apart afterwards, neither in the filter nor in a
    // preset made from it.
    QList<T> values;
    const QVariantList checked = box->checkedItems();
    if (checked.isEmpty() || checked.size() == box->checkItemCount())
        return values;
    for (const QVariant& item : checked)
        values << item.value<T>();
    return values;
}

}  // namespace

// Holds plain pointers and owns nothing: each widget is a child of the dialog, and each row layout
// passes to the dialog's layout when it is added. The pointers are null until setupUi() has run,
// so nothing may read them before that.
struct FilterDialog::Ui
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_preset = nullptr;
    QLabel* label_preset = nullptr;
    QComboBox* comboBox_preset = nullptr;
    QPushButton* pushButton_savePreset = nullptr;
    QPushButton* pushButton_importPreset = nullptr;
    QPushButton* pushButton_exportPreset = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* label = nullptr;
    QComboBox* comboBox_logTime = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label_2 = nullptr;
    QDateTimeEdit* dateTimeEdit_begin = nullptr;
    QLabel* label_3 = nullptr;
    QDateTimeEdit* dateTimeEdit_end = nullptr;
    QLabel* label_invalidTimes = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label_4 = nullptr;
    QCheckBox* checkBox_typeInfo = nullptr;
    QCheckBox* checkBox_typeWarning = nullptr;
    QCheckBox* checkBox_typeCritical = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* label_5 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLineEdit* lineEdit_keyWord = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QCheckBox* checkBox_caseSense = nullptr;
    QCheckBox* checkBox_matchWholeWord = nullptr;
    QCheckBox* checkBox_useERegExp = nullptr;
    QHBoxLayout* horizontalLayout_exclude = nullptr;
    QLabel* label_exclude = nullptr;
    QHBoxLayout* horizontalLayout_context = nullptr;
    QLabel* label_context = nullptr;
    QSpinBox* spinBox_context = nullptr;
    QVBoxLayout* verticalLayout_exclude = nullptr;
    QLineEdit* lineEdit_excludeWord = nullptr;
    QHBoxLayout* horizontalLayout_excludeOptions = nullptr;
    QCheckBox* checkBox_excludeCaseSense = nullptr;
    QCheckBox* checkBox_excludeWholeWord = nullptr;
    QCheckBox* checkBox_excludeRegExp = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* label_6 = nullptr;
    QCheckComboBox* comboBox_threadID = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QLabel* label_7 = nullptr;
    QCheckComboBox* comboBox_device = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QPushButton* pushButton_OK = nullptr;
    QPushButton* pushButton_cancle = nullptr;

    // The object name is more than a label: connectSlotsByName() pairs it with slots called
    // on_<name>_<signal>. Changing a name without its slot leaves the widget unconnected, and the
    // code still compiles.
    template <typename W>
    static W* make(QWidget* parent, const char* name)
    {
        auto* widget = new W(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    // The layout starts without a parent and gets one through addLayout(); one that is never added
    // would leak and leave its widgets unplaced.
    template <typename L>
    static L* makeLayout(const char* name)
    {
        auto* layout = new L;
        layout->setObjectName(QLatin1String(name));
        return layout;
    }

    // The format goes down to milliseconds, which is the finest step a user can enter; logFilter()
    // makes up for the microseconds below it.
    static QDateTimeEdit* makeTimeEdit(QWidget* parent, const char* name, const QDateTime& value)
    {
        auto* edit = make<QDateTimeEdit>(parent, name);
        edit->setDateTime(value);
        edit->setDisplayFormat(QStringLiteral("yyyy/M/d H:mm:ss.zzz"));
        edit->setTimeSpec(Qt::LocalTime);
        return edit;
    }

    // The order of the addLayout() calls on verticalLayout_2 is the order of the rows on screen,
    // and the order in which widgets are created is their default tab order, so moving a block
    // changes both.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("FilterDialog"));
        dialog->resize(414, 244);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

        horizontalLayout_preset = makeLayout<QHBoxLayout>("horizontalLayout_preset");
        label_preset = make<QLabel>(dialog, "label_preset");
        setFixedSizePolicy(label_preset);
        horizontalLayout_preset->addWidget(label_preset);
        comboBox_preset = make<QComboBox>(dialog, "comboBox_preset");
        comboBox_preset->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        horizontalLayout_preset->addWidget(comboBox_preset);
        pushButton_savePreset = make<QPushButton>(dialog, "pushButton_savePreset");
        // Without a focus policy the button is passed over by Tab, and a click on it leaves the
        // focus in the field being edited. The other push buttons of the dialog are set the same
        // way.
        pushButton_savePreset->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_preset->addWidget(pushButton_savePreset);
        pushButton_importPreset = make<QPushButton>(dialog, "pushButton_importPreset");
        pushButton_importPreset->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_preset->addWidget(pushButton_importPreset);
        pushButton_exportPreset = make<QPushButton>(dialog, "pushButton_exportPreset");
        pushButton_exportPreset->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_preset->addWidget(pushButton_exportPreset);
        verticalLayout_2->addLayout(horizontalLayout_preset);

        horizontalLayout_4 = makeLayout<QHBoxLayout>("horizontalLayout_4");
        label = make<QLabel>(dialog, "label");
        setFixedSizePolicy(label);
        horizontalLayout_4->addWidget(label);
        comboBox_logTime = make<QComboBox>(dialog, "comboBox_logTime");
        horizontalLayout_4->addWidget(comboBox_logTime);
        verticalLayout_2->addLayout(horizontalLayout_4);

        horizontalLayout_3 = makeLayout<QHBoxLayout>("horizontalLayout_3");
        label_2 = make<QLabel>(dialog, "label_2");
        setFixedSizePolicy(label_2);
        horizontalLayout_3->addWidget(label_2);
        // This is the default minimum of a QDateTimeEdit, so updateFromModel() finds the editor at
        // its bound and lets it follow the first record.
        dateTimeEdit_begin = makeTimeEdit(dialog, "dateTimeEdit_begin",
                                          QDateTime(QDate(1752, 9, 14), QTime(0, 0)));
        horizontalLayout_3->addWidget(dateTimeEdit_begin);
        label_3 = make<QLabel>(dialog, "label_3");
        setFixedSizePolicy(label_3);
        horizontalLayout_3->addWidget(label_3);
        // This lies 999 ms below the default maximum, so the first updateFromModel() does not
        // count it as being at its bound. The narrower range set there still cuts it down to the
        // last record's time.
        dateTimeEdit_end = makeTimeEdit(dialog, "dateTimeEdit_end",
                                        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
        horizontalLayout_3->addWidget(dateTimeEdit_end);
        verticalLayout_2->addLayout(horizontalLayout_3);
        label_invalidTimes = make<QLabel>(dialog, "label_invalidTimes");
        label_invalidTimes->setVisible(false);
        verticalLayout_2->addWidget(label_invalidTimes);

        horizontalLayout = makeLayout<QHBoxLayout>("horizontalLayout");
        label_4 = make<QLabel>(dialog, "label_4");
        setFixedSizePolicy(label_4);
        horizontalLayout->addWidget(label_4);
        checkBox_typeInfo = make<QCheckBox>(dialog, "checkBox_typeInfo");
        // The three type boxes start ticked, which logFilter() turns into no restriction by type.
        checkBox_typeInfo->setChecked(true);
        horizontalLayout->addWidget(checkBox_typeInfo);
        checkBox_typeWarning = make<QCheckBox>(dialog, "checkBox_typeWarning");
        checkBox_typeWarning->setChecked(true);
        horizontalLayout->addWidget(checkBox_typeWarning);
        checkBox_typeCritical = make<QCheckBox>(dialog, "checkBox_typeCritical");
        checkBox_typeCritical->setChecked(true);
        horizontalLayout->addWidget(checkBox_typeCritical);
        verticalLayout_2->addLayout(horizontalLayout);

        horizontalLayout_8 = makeLayout<QHBoxLayout>("horizontalLayout_8");
        label_5 = make<QLabel>(dialog, "label_5");
        setFixedSizePolicy(label_5);
        horizontalLayout_8->addWidget(label_5);
        verticalLayout = makeLayout<QVBoxLayout>("verticalLayout");
        lineEdit_keyWord = make<QLineEdit>(dialog, "lineEdit_keyWord");
        verticalLayout->addWidget(lineEdit_keyWord);
        horizontalLayout_2 = makeLayout<QHBoxLayout>("horizontalLayout_2");
        checkBox_caseSense = make<QCheckBox>(dialog, "checkBox_caseSense");
        horizontalLayout_2->addWidget(checkBox_caseSense);
        checkBox_matchWholeWord = make<QCheckBox>(dialog, "checkBox_matchWholeWord");
        horizontalLayout_2->addWidget(checkBox_matchWholeWord);
        checkBox_useERegExp = make<QCheckBox>(dialog, "checkBox_useERegExp");
        horizontalLayout_2->addWidget(checkBox_useERegExp);
        verticalLayout->addLayout(horizontalLayout_2);
        horizontalLayout_8->addLayout(verticalLayout);
        verticalLayout_2->addLayout(horizontalLayout_8);

        horizontalLayout_exclude = makeLayout<QHBoxLayout>("horizontalLayout_exclude");
        label_exclude = make<QLabel>(dialog, "label_exclude");
        setFixedSizePolicy(label_exclude);
        horizontalLayout_exclude->addWidget(label_exclude);
        verticalLayout_exclude = makeLayout<QVBoxLayout>("verticalLayout_exclude");
        lineEdit_excludeWord = make<QLineEdit>(dialog, "lineEdit_excludeWord");
        verticalLayout_exclude->addWidget(lineEdit_excludeWord);
        horizontalLayout_excludeOptions = makeLayout<QHBoxLayout>("horizontalLayout_excludeOptions");
        checkBox_excludeCaseSense = make<QCheckBox>(dialog, "checkBox_excludeCaseSense");
        horizontalLayout_excludeOptions->addWidget(checkBox_excludeCaseSense);
        checkBox_excludeWholeWord = make<QCheckBox>(dialog, "checkBox_excludeWholeWord");
        horizontalLayout_excludeOptions->addWidget(checkBox_excludeWholeWord);
        checkBox_excludeRegExp = make<QCheckBox>(dialog, "checkBox_excludeRegExp");
        horizontalLayout_excludeOptions->addWidget(checkBox_excludeRegExp);
        verticalLayout_exclude->addLayout(horizontalLayout_excludeOptions);
        horizontalLayout_exclude->addLayout(verticalLayout_exclude);
        verticalLayout_2->addLayout(horizontalLayout_exclude);

        horizontalLayout_context = makeLayout<QHBoxLayout>("horizontalLayout_context");
        label_context = make<QLabel>(dialog, "label_context");
        horizontalLayout_context->addWidget(label_context);
        spinBox_context = make<QSpinBox>(dialog, "spinBox_context");
        // The range also guards applyPreset(): setValue() cuts a preset's number to 0 through
        // maxContext.
        spinBox_context->setRange(0, LogFilter::maxContext);
        spinBox_context->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        horizontalLayout_context->addWidget(spinBox_context);
        verticalLayout_2->addLayout(horizontalLayout_context);

        horizontalLayout_6 = makeLayout<QHBoxLayout>("horizontalLayout_6");
        label_6 = make<QLabel>(dialog, "label_6");
        horizontalLayout_6->addWidget(label_6);
        comboBox_threadID = make<QCheckComboBox>(dialog, "comboBox_threadID");
        horizontalLayout_6->addWidget(comboBox_threadID);
        verticalLayout_2->addLayout(horizontalLayout_6);

        horizontalLayout_7 = makeLayout<QHBoxLayout>("horizontalLayout_7");
        label_7 = make<QLabel>(dialog, "label_7");
        horizontalLayout_7->addWidget(label_7);
        comboBox_device = make<QCheckComboBox>(dialog, "comboBox_device");
        horizontalLayout_7->addWidget(comboBox_device);
        verticalLayout_2->addLayout(horizontalLayout_7);

        horizontalLayout_5 = makeLayout<QHBoxLayout>("horizontalLayout_5");
        pushButton_OK = make<QPushButton>(dialog, "pushButton_OK");
        pushButton_OK->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_5->addWidget(pushButton_OK);
        pushButton_cancle = make<QPushButton>(dialog, "pushButton_cancle");
        pushButton_cancle->setFocusPolicy(Qt::NoFocus);
        horizontalLayout_5->addWidget(pushButton_cancle);
        verticalLayout_2->addLayout(horizontalLayout_5);

        // The range items are filled here, before the slots are connected, so
        // that filling them runs no slot.
        retranslateUi(dialog);
        // Only children that already exist under the dialog are searched, so a widget created
        // after this call would need its own connect().
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(FilterDialog::tr("筛选"));
        label_preset->setText(FilterDialog::tr("预设："));
        // The placeholder shows while no preset is current, that is at index -1, which the preset
        // methods set when there is nothing to select.
        comboBox_preset->setPlaceholderText(FilterDialog::tr("选择预设"));
        pushButton_savePreset->setText(FilterDialog::tr("保存为预设…"));
        pushButton_importPreset->setText(FilterDialog::tr("导入…"));
        pushButton_exportPreset->setText(FilterDialog::tr("导出…"));
        label->setText(FilterDialog::tr("时间范围："));
        // The items must stand in the order of TimeChoice, and the custom range must stay last:
        // indexes are compared with the enum, cast to FilterPreset::TimeRange, and tested against
        // count() - 1. Clearing first keeps a second call from doubling the six items, but it also
        // resets the choice, and by then the slot is connected and would run.
        comboBox_logTime->clear();
        comboBox_logTime->insertItems(0, {FilterDialog::tr("任何时间"), FilterDialog::tr("近1小时"),
                                          FilterDialog::tr("近12小时"), FilterDialog::tr("近24小时"),
                                          FilterDialog::tr("近7天"), FilterDialog::tr("自定义范围")});
        label_2->setText(FilterDialog::tr("从："));
        label_3->setText(FilterDialog::tr("到："));
        label_4->setText(FilterDialog::tr("消息类型："));
        checkBox_typeInfo->setText(FilterDialog::tr("信息"));
        checkBox_typeWarning->setText(FilterDialog::tr("警告"));
        checkBox_typeCritical->setText(FilterDialog::tr("错误"));
        label_5->setText(FilterDialog::tr("关键词："));
        checkBox_caseSense->setText(FilterDialog::tr("区分大小写"));
        checkBox_matchWholeWord->setText(FilterDialog::tr("全词匹配"));
        checkBox_useERegExp->setText(FilterDialog::tr("使用正则表达式"));
        label_exclude->setText(FilterDialog::tr("排除关键字："));
        checkBox_excludeCaseSense->setText(FilterDialog::tr("区分大小写"));
        checkBox_excludeWholeWord->setText(FilterDialog::tr("全词匹配"));
        checkBox_excludeRegExp->setText(FilterDialog::tr("使用正则表达式"));
        label_context->setText(FilterDialog::tr("上下文："));
        spinBox_context->setSuffix(FilterDialog::tr(" 条"));
        spinBox_context->setToolTip(
            FilterDialog::tr("每条筛选出的记录前后各显示这么多条记录"));
        label_6->setText(FilterDialog::tr("线程号："));
        label_7->setText(FilterDialog::tr("设备："));
        pushButton_OK->setText(FilterDialog::tr("确定"));
        pushButton_cancle->setText(FilterDialog::tr("取消"));
    }
};

FilterDialog::FilterDialog(QWidget* parent) : QDialog(parent), ui(new Ui)
{
    ui->setupUi(this);
    // Removes just the title bar's help button and keeps the other window flags as they were.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

// Defined here because Ui is only declared in the header and must be complete to be deleted. The
// widgets go later, when the base class deletes its children.
FilterDialog::~FilterDialog()
{
    delete ui;
}

// Reads the widgets without changing them. A group that restricts nothing is left empty rather
// than filled with all its values, so the result names only real restrictions. The preset and the
// pattern check are built from it too.
LogFilter FilterDialog::logFilter() const
{
    LogFilter filter;

    // "Any time" stays live: no bounds, so records that arrive later pass too.
    // An empty model has no span the editors could describe.
    const auto range = logModel()->validTimeRange();
    if (ui->comboBox_logTime->currentIndex() != AnyTime && range.first.isValid() &&
        range.second.isValid()) {
        const QDateTime begin = ui->dateTimeEdit_begin->dateTime();
        const QDateTime end = ui->dateTimeEdit_end->dateTime();
        // Editors that span the whole log set no bounds either. "Last 7 days" on a log two days
        // long puts them at the first and last record, so the filter comes out the same as for
        // "any time".
        if (begin != range.first || end != range.second) {
            // The comparison above uses the editors' own values; only the stored codes are limited
            // to the years a code can hold. An end of 12:00:00.250 is stored as 12:00:00.250999,
            // so a record at 12:00:00.250400 still passes.
            filter.beginTime = timeCodeFromDateTime(representable(begin));
            // The editors stop at milliseconds; the end takes in the whole
            // millisecond, down to its last microsecond.
            filter.endTime = timeCodeFromDateTime(representable(end)) + 999;
        }
    }

    // The positions in typeNames are fixed: 0 for information, 1 for warning, 2 for critical.
    // preset() and applyPreset() rely on the same pairing.
    if (ui->checkBox_typeInfo->isChecked())
        filter.types << typeNames.at(0);
    if (ui->checkBox_typeWarning->isChecked())
        filter.types << typeNames.at(1);
    if (ui->checkBox_typeCritical->isChecked())
        filter.types << typeNames.at(2);
    // A list naming every type is emptied, which is also what ticking no type gives. preset()
    // therefore reads the boxes itself instead of using this list.
    if (filter.types.size() == typeNames.size())
        filter.types.clear();

    // The options are taken even when the keyword is empty, so that a preset made from this filter
    // keeps them.
    filter.keyWord = ui->lineEdit_keyWord->text();
    if (ui->checkBox_caseSense->isChecked())
        filter.flags |= LogMatchCaseSensitive;
    if (ui->checkBox_matchWholeWord->isChecked())
        filter.flags |= LogMatchWholeWord;
    if (ui->checkBox_useERegExp->isChecked())
        filter.flags |= LogMatchRegExp;
    filter.excludeWord = ui->lineEdit_excludeWord->text();
    if (ui->checkBox_excludeCaseSense->isChecked())
        filter.excludeFlags |= LogMatchCaseSensitive;
    if (ui->checkBox_excludeWholeWord->isChecked())
        filter.excludeFlags |= LogMatchWholeWord;
    if (ui->checkBox_excludeRegExp->isChecked())
        filter.excludeFlags |= LogMatchRegExp;
    filter.context = ui->spinBox_context->value();

    filter.threadIds = pickListCriterion<int>(ui->comboBox_threadID);
    filter.devices = pickListCriterion<QString>(ui->comboBox_device);
    return filter;
}

// Does nothing to the editors while the model has no valid time span, but refreshes the pick lists
// in any case. It runs on every show and again when "any time" is chosen.
void FilterDialog::updateFromModel()
{
    const LogModel* model = logModel();
    const auto range = model->validTimeRange();
    if (range.first.isValid() && range.second.isValid()) {
        QDateTimeEdit* begin = ui->dateTimeEdit_begin;
        QDateTimeEdit* end = ui->dateTimeEdit_end;
        // An editor at its bound follows the model; one the user moved keeps
        // its value, pulled into the new span.
        const bool beginAtBound = begin->dateTime() == begin->minimumDateTime();
        // Both tests must come before the ranges change, since setDateTimeRange() moves the bounds
        // and may cut the values. If the log grows from 10:00-11:00 to 10:00-12:00, an end at
        // 11:00 moves to 12:00, while one the user set to 10:30 stays.
        const bool endAtBound = end->dateTime() == end->maximumDateTime();
        // This also lifts the limits that the editingFinished slots placed on the two editors.
        begin->setDateTimeRange(range.first, range.second);
        end->setDateTimeRange(range.first, range.second);
        if (beginAtBound)
            begin->setDateTime(range.first);
        if (endAtBound)
            end->setDateTime(range.second);
    }
    // Records whose time is no real date lie outside every range the editors
    // can give; the note says how many the range leaves out.
    const qint64 invalid = model->invalidTimeCount();
    ui->label_invalidTimes->setText(invalid > 0 ? tr("%1 条记录的时间无效，不在范围内").arg(invalid)
                                                : QString());
    // At zero the label is hidden outright, because an empty visible label would still take up a
    // row.
    ui->label_invalidTimes->setVisible(invalid > 0);
    refreshPickList(ui->comboBox_threadID, model->threadIds());
    refreshPickList(ui->comboBox_device, model->boardNames());
}

// The choice is set first; its slot then merely enables the editors, as a custom range is not
// worked out from the model.
void FilterDialog::setCustomRange(const QDateTime& begin, const QDateTime& end)
{
    ui->comboBox_logTime->setCurrentIndex(CustomRange);
    const auto range = logModel()->validTimeRange();
    if (range.first.isValid() && range.second.isValid()) {
        // The ranges are opened to the whole span before the values are set, otherwise a limit
        // left by earlier editing would cut them. With a log from 08:00 to 20:00, a begin of 07:00
        // ends up at 08:00. With no valid span the editors keep the ranges they have.
        ui->dateTimeEdit_begin->setDateTimeRange(range.first, range.second);
        ui->dateTimeEdit_end->setDateTimeRange(range.first, range.second);
    }
    ui->dateTimeEdit_begin->setDateTime(begin);
    ui->dateTimeEdit_end->setDateTime(end);
}

void FilterDialog::showEvent(QShowEvent* event)
{
    // The custom range is the last item. The dialog is run again and again with its old choice, so
    // the enabled state is set from that choice here, without waiting for a change signal.
    const bool custom = ui->comboBox_logTime->currentIndex() == ui->comboBox_logTime->count() - 1;
    ui->dateTimeEdit_begin->setEnabled(custom);
    ui->dateTimeEdit_end->setEnabled(custom);
    updateFromModel();
    refreshPresetList();
    QDialog::showEvent(event);
}

// Runs when the index changes, and is also called directly by applyPreset() to work the span out
// afresh. For a span before the latest record it leaves the editors alone when the model has no
// valid times.
void FilterDialog::on_comboBox_logTime_currentIndexChanged(int index)
{
    const auto range = logModel()->validTimeRange();
    const QDateTime& first = range.first;
    const QDateTime& last = range.second;
    const bool filled = first.isValid() && last.isValid();
    QDateTimeEdit* begin = ui->dateTimeEdit_begin;
    QDateTimeEdit* end = ui->dateTimeEdit_end;

    if (index == AnyTime) {
        // This has to run before the values are set below, because it opens both editors to the
        // full span.
        updateFromModel();
        // Editors moved by an earlier range choice return to the whole span.
        if (filled) {
            begin->setDateTime(first);
            end->setDateTime(last);
        }
    } else if (index >= LastHour && index <= Last7Days && filled) {
        // Spans are counted back from the latest valid record, not from the present time, so "last
        // hour" finds records in an old log too.
        QDateTime start;
        switch (index) {
        case LastHour:
            start = last.addSecs(-3600);
            break;
        case Last12Hours:
            start = last.addSecs(-43200);
            break;
        case Last24Hours:
            // addDays() keeps the clock time and steps the date, so for local times a day with a
            // clock change counts as 23 or 25 hours, unlike the fixed number of seconds used
            // above.
            start = last.addDays(-1);
            break;
        default:
            start = last.addDays(-7);
            break;
        }
        // For a log from 09:00 to 09:40 the last hour would start at 08:40; it is raised to 09:00.
        // logFilter() then sees the whole span and sets no bounds.
        if (start < first)
            start = first;
        // Records may have arrived since the editors' ranges were last set,
        // and the custom range may have narrowed them.
        begin->setDateTimeRange(first, last);
        end->setDateTimeRange(first, last);
        begin->setDateTime(start);
        end->setDateTime(last);
    }

    // For the other choices the editors are only shown, not editable, yet their values still
    // count: logFilter() reads the span from them.
    const bool custom = index == ui->comboBox_logTime->count() - 1;
    begin->setEnabled(custom);
    end->setEnabled(custom);
}

// Keeps the end from lying before the begin: with an end at 09:30, a begin entered as 10:00 pulls
// the end up to 10:00. It waits for the editing to finish, so a half-typed value moves nothing.
void FilterDialog::on_dateTimeEdit_begin_editingFinished()
{
    ui->dateTimeEdit_end->setMinimumDateTime(ui->dateTimeEdit_begin->dateTime());
}

// The mirror of the slot above: an end entered as 10:00 pulls a begin of 11:00 down to 10:00.
void FilterDialog::on_dateTimeEdit_end_editingFinished()
{
    ui->dateTimeEdit_begin->setMaximumDateTime(ui->dateTimeEdit_end->dateTime());
}

bool FilterDialog::refusePatterns()
{
    // A filter that lets nothing through would hide that the expression
    // itself is wrong, as would an exclusion that leaves everything in: the
    // dialog stays open to mend it.
    const LogFilter filter = logFilter();
    // The exclusion is checked only if the keyword passed, so the user is told of one problem at a
    // time, the keyword's first.
    return PatternCheck::refuse(this, filter.keyWord, filter.flags) ||
           PatternCheck::refuse(this, filter.excludeWord, filter.excludeFlags,
                                PatternCheck::Field::ExcludeWord);
}

void FilterDialog::on_pushButton_OK_clicked()
{
    if (refusePatterns())
        return;
    // Nothing is handed over here; the criteria stay in the widgets, to be read through
    // logFilter() after the dialog has closed.
    accept();
}

void FilterDialog::on_pushButton_cancle_clicked()
{
    // The widgets are not put back, so edits made before cancelling are still there at the next
    // showing.
    reject();
}

FilterPreset FilterDialog::preset() const
{
    FilterPreset preset;
    // The index is cast straight to the preset's enum, so TimeRange and TimeChoice must list the
    // ranges in the same order.
    preset.timeRange = FilterPreset::TimeRange(ui->comboBox_logTime->currentIndex());
    // Fixed times are stored for the custom range alone. The other choices are stored by kind and
    // get their span from whichever log is open when the preset is applied.
    if (preset.timeRange == FilterPreset::TimeRange::Custom) {
        preset.begin = ui->dateTimeEdit_begin->dateTime();
        preset.end = ui->dateTimeEdit_end->dateTime();
    }
    // The boxes are read directly because applyPreset() ticks a box only if its type is listed.
    // With all three ticked, logFilter() gives an empty list, which would come back as three
    // unticked boxes.
    const QCheckBox* typeBoxes[] = {ui->checkBox_typeInfo, ui->checkBox_typeWarning,
                                    ui->checkBox_typeCritical};
    for (int type = 0; type < 3; ++type) {
        if (typeBoxes[type]->isChecked())
            preset.types << typeNames.at(type);
    }
    const LogFilter filter = logFilter();
    preset.keyWord = {filter.keyWord, filter.flags};
    preset.excludeWord = {filter.excludeWord, filter.excludeFlags};
    preset.context = filter.context;
    preset.threadIds = filter.threadIds;
    preset.devices = filter.devices;
    return preset;
}

void FilterDialog::applyPreset(const FilterPreset& preset)
{
    const int index = int(preset.timeRange);
    if (preset.timeRange == FilterPreset::TimeRange::Custom) {
        ui->comboBox_logTime->setCurrentIndex(index);
        // The preset's times stand as they are, even outside the model's
        // span; the next showing pulls them into it.
        for (QDateTimeEdit* edit : {ui->dateTimeEdit_begin, ui->dateTimeEdit_end})
            edit->setDateTimeRange(QDateTime(QDate(1752, 9, 14), QTime(0, 0)),
                                   QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
        // The wide ranges have to be in place by now, or these values would be cut to the span of
        // the current log.
        ui->dateTimeEdit_begin->setDateTime(preset.begin);
        ui->dateTimeEdit_end->setDateTime(preset.end);
    } else if (ui->comboBox_logTime->currentIndex() == index) {
        // The span is worked out again from the latest record.
        on_comboBox_logTime_currentIndexChanged(index);
    } else {
        // A changed index emits the signal that runs the slot. Setting the same index again emits
        // nothing, which is why the branch above calls the slot itself.
        ui->comboBox_logTime->setCurrentIndex(index);
    }

    // Each box is set either way, so ticks left from before do not mix with the preset's.
    ui->checkBox_typeInfo->setChecked(preset.types.contains(typeNames.at(0)));
    ui->checkBox_typeWarning->setChecked(preset.types.contains(typeNames.at(1)));
    ui->checkBox_typeCritical->setChecked(preset.types.contains(typeNames.at(2)));

    ui->lineEdit_keyWord->setText(preset.keyWord.text);
    ui->checkBox_caseSense->setChecked(preset.keyWord.flags & LogMatchCaseSensitive);
    ui->checkBox_matchWholeWord->setChecked(preset.keyWord.flags & LogMatchWholeWord);
    ui->checkBox_useERegExp->setChecked(preset.keyWord.flags & LogMatchRegExp);
    ui->lineEdit_excludeWord->setText(preset.excludeWord.text);
    ui->checkBox_excludeCaseSense->setChecked(preset.excludeWord.flags & LogMatchCaseSensitive);
    ui->checkBox_excludeWholeWord->setChecked(preset.excludeWord.flags & LogMatchWholeWord);
    ui->checkBox_excludeRegExp->setChecked(preset.excludeWord.flags & LogMatchRegExp);
    ui->spinBox_context->setValue(preset.context);

    // The thread list takes its ticks as text, so the numbers are converted first.
    QStringList threads;
    for (int id : preset.threadIds)
        threads << QString::number(id);
    ui->comboBox_threadID->setCheckedItems(threads);
    ui->comboBox_device->setCheckedItems(preset.devices);
}

void FilterDialog::refreshPresetList()
{
    QComboBox* list = ui->comboBox_preset;
    // The selection is remembered by the file held as item data, not by the label or the row, so
    // it survives files being added or removed. If the file is gone, findData() gives -1 and
    // nothing is selected. These index changes do not load a preset, since loading hangs on
    // activated(), which only a user's choice emits.
    const QString current = list->currentData().toString();
    list->clear();
    for (const QString& file : FilterPreset::files())
        list->addItem(FilterPreset::nameOf(file), file);
    list->setCurrentIndex(list->findData(current));
}

void FilterDialog::selectPreset(const QString& fileName)
{
    // The refresh comes first because a file just saved is not in the list yet. The name is then
    // made absolute, since findData() has to match it with the stored item data.
    refreshPresetList();
    ui->comboBox_preset->setCurrentIndex(
        ui->comboBox_preset->findData(QFileInfo(fileName).absoluteFilePath()));
}

// The file is read into a local preset, so if loading fails the criteria stay as they were and
// only the selection is dropped.
void FilterDialog::on_comboBox_preset_activated(int index)
{
    const QString file = ui->comboBox_preset->itemData(index).toString();
    FilterPreset chosen;
    QString errorStr;
    if (!FilterPreset::load(file, &chosen, errorStr)) {
        ui->comboBox_preset->setCurrentIndex(-1);
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    applyPreset(chosen);
}

void FilterDialog::on_pushButton_savePreset_clicked()
{
    // Patterns are checked before the name is asked for, so the user types no name for a preset
    // that would be refused.
    if (refusePatterns())
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("保存为预设"), tr("预设名称："),
                                               QLineEdit::Normal,
                                               ui->comboBox_preset->currentText(), &ok)
                             .trimmed();
    // Stops on cancel and also on a name of nothing but spaces, which trimmed() has made empty.
    if (!ok || name.isEmpty())
        return;
    const QString file = FilterPreset::fileOf(name);
    // Asks only if the file exists. "No" is the default button, and any answer but "Yes", closing
    // the box included, leaves the old preset as it is.
    if (QFileInfo::exists(file) &&
        QMessageBox::question(this, tr("提示"),
                              tr("预设“%1”已存在，要替换吗？").arg(FilterPreset::nameOf(file)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString errorStr;
    if (!preset().save(file, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    // Reached only after a successful save, so the list never points to a preset that failed to be
    // written.
    selectPreset(file);
}

void FilterDialog::on_pushButton_importPreset_clicked()
{
    const QString source = QFileDialog::getOpenFileName(this, tr("导入预设"), QString(),
                                                        tr("筛选预设 (*.json)"));
    if (source.isEmpty())
        return;
    // Loading comes before any question or write, so an unreadable source changes neither the
    // stored presets nor the widgets. Its keywords go through refusePatterns() the next time OK,
    // save or export is pressed.
    FilterPreset imported;
    QString errorStr;
    if (!FilterPreset::load(source, &imported, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    // Kept under the file's name, written again as this version writes it.
    const QString file = FilterPreset::fileOf(FilterPreset::nameOf(source));
    // Importing a preset from its own place would find itself as the existing file; comparing
    // absolute paths avoids asking whether it should replace itself.
    const bool itself = QFileInfo(file).absoluteFilePath() == QFileInfo(source).absoluteFilePath();
    if (!itself && QFileInfo::exists(file) &&
        QMessageBox::question(this, tr("提示"),
                              tr("预设“%1”已存在，要替换吗？").arg(FilterPreset::nameOf(file)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // The copy is saved before it is applied, so if writing fails the user's current choices are
    // untouched.
    if (!imported.save(file, errorStr)) {
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
        return;
    }
    applyPreset(imported);
    selectPreset(file);
}

void FilterDialog::on_pushButton_exportPreset_clicked()
{
    if (refusePatterns())
        return;
    // Only a selected preset lends its name; with none selected a general one is suggested.
    const QString name = ui->comboBox_preset->currentIndex() >= 0
                             ? ui->comboBox_preset->currentText()
                             : tr("筛选预设");
    QString target = QFileDialog::getSaveFileName(
        this, tr("导出预设"), QDir::home().filePath(name + FilterPreset::suffix()),
        tr("筛选预设 (*.json)"));
    if (target.isEmpty())
        return;
    // The test ignores case, so a name that already ends in the suffix in capitals is kept, while
    // a bare name gets the suffix added.
    if (!target.endsWith(FilterPreset::suffix(), Qt::CaseInsensitive))
        target += FilterPreset::suffix();
    QString errorStr;
    // What is written is the present state of the widgets, including changes made since the
    // selected preset was loaded. The preset list and its selection stay as they are.
    if (!preset().save(target, errorStr))
        QMessageBox::critical(this, tr("错误"), errorStr, QMessageBox::Ok);
}
