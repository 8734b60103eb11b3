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
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void setFixedSizePolicy(QWidget* widget)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// A time code keeps only two digits of the year, so it can hold the years
// 2000 to 2099 only; a date outside would wrap into that century.
QDateTime representable(const QDateTime& dt)
{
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
    const QVariantList items = box->allItems();
    bool same = items.size() == values.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = items.at(i).value<T>() == values.at(i);
    if (same)
        return;
    box->clear();
    for (const T& value : values)
        box->addCheckItem(value);
    box->setCurrentIndex(-1);
    box->updateText();
}

// The ticked values of a pick list as a criterion: none when nothing or
// everything is ticked.
template <typename T>
QList<T> pickListCriterion(const QCheckComboBox* box)
{
    QList<T> values;
    const QVariantList checked = box->checkedItems();
    if (checked.isEmpty() || checked.size() == box->checkItemCount())
        return values;
    for (const QVariant& item : checked)
        values << item.value<T>();
    return values;
}

}  // namespace

struct FilterDialog::Ui
{
    QVBoxLayout* verticalLayout_2 = nullptr;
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
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QLabel* label_6 = nullptr;
    QCheckComboBox* comboBox_threadID = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QLabel* label_7 = nullptr;
    QCheckComboBox* comboBox_device = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QPushButton* pushButton_OK = nullptr;
    QPushButton* pushButton_cancle = nullptr;

    template <typename W>
    static W* make(QWidget* parent, const char* name)
    {
        auto* widget = new W(parent);
        widget->setObjectName(QLatin1String(name));
        return widget;
    }

    template <typename L>
    static L* makeLayout(const char* name)
    {
        auto* layout = new L;
        layout->setObjectName(QLatin1String(name));
        return layout;
    }

    static QDateTimeEdit* makeTimeEdit(QWidget* parent, const char* name, const QDateTime& value)
    {
        auto* edit = make<QDateTimeEdit>(parent, name);
        edit->setDateTime(value);
        edit->setDisplayFormat(QStringLiteral("yyyy/M/d H:mm:ss.zzz"));
        edit->setTimeSpec(Qt::LocalTime);
        return edit;
    }

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("FilterDialog"));
        dialog->resize(414, 244);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));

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
        dateTimeEdit_begin = makeTimeEdit(dialog, "dateTimeEdit_begin",
                                          QDateTime(QDate(1752, 9, 14), QTime(0, 0)));
        horizontalLayout_3->addWidget(dateTimeEdit_begin);
        label_3 = make<QLabel>(dialog, "label_3");
        setFixedSizePolicy(label_3);
        horizontalLayout_3->addWidget(label_3);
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
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(FilterDialog::tr("筛选"));
        label->setText(FilterDialog::tr("时间范围："));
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
        label_6->setText(FilterDialog::tr("线程号："));
        label_7->setText(FilterDialog::tr("设备："));
        pushButton_OK->setText(FilterDialog::tr("确定"));
        pushButton_cancle->setText(FilterDialog::tr("取消"));
    }
};

FilterDialog::FilterDialog(QWidget* parent) : QDialog(parent), ui(new Ui)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

FilterDialog::~FilterDialog()
{
    delete ui;
}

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
        if (begin != range.first || end != range.second) {
            filter.beginTime = timeCodeFromDateTime(representable(begin));
            // The editors stop at milliseconds; the end takes in the whole
            // millisecond, down to its last microsecond.
            filter.endTime = timeCodeFromDateTime(representable(end)) + 999;
        }
    }

    if (ui->checkBox_typeInfo->isChecked())
        filter.types << typeNames.at(0);
    if (ui->checkBox_typeWarning->isChecked())
        filter.types << typeNames.at(1);
    if (ui->checkBox_typeCritical->isChecked())
        filter.types << typeNames.at(2);
    if (filter.types.size() == typeNames.size())
        filter.types.clear();

    filter.keyWord = ui->lineEdit_keyWord->text();
    if (ui->checkBox_caseSense->isChecked())
        filter.flags |= LogMatchCaseSensitive;
    if (ui->checkBox_matchWholeWord->isChecked())
        filter.flags |= LogMatchWholeWord;
    if (ui->checkBox_useERegExp->isChecked())
        filter.flags |= LogMatchRegExp;

    filter.threadIds = pickListCriterion<int>(ui->comboBox_threadID);
    filter.devices = pickListCriterion<QString>(ui->comboBox_device);
    return filter;
}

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
        const bool endAtBound = end->dateTime() == end->maximumDateTime();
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
    ui->label_invalidTimes->setVisible(invalid > 0);
    refreshPickList(ui->comboBox_threadID, model->threadIds());
    refreshPickList(ui->comboBox_device, model->boardNames());
}

void FilterDialog::setCustomRange(const QDateTime& begin, const QDateTime& end)
{
    ui->comboBox_logTime->setCurrentIndex(CustomRange);
    const auto range = logModel()->validTimeRange();
    if (range.first.isValid() && range.second.isValid()) {
        ui->dateTimeEdit_begin->setDateTimeRange(range.first, range.second);
        ui->dateTimeEdit_end->setDateTimeRange(range.first, range.second);
    }
    ui->dateTimeEdit_begin->setDateTime(begin);
    ui->dateTimeEdit_end->setDateTime(end);
}

void FilterDialog::showEvent(QShowEvent* event)
{
    const bool custom = ui->comboBox_logTime->currentIndex() == ui->comboBox_logTime->count() - 1;
    ui->dateTimeEdit_begin->setEnabled(custom);
    ui->dateTimeEdit_end->setEnabled(custom);
    updateFromModel();
    QDialog::showEvent(event);
}

void FilterDialog::on_comboBox_logTime_currentIndexChanged(int index)
{
    const auto range = logModel()->validTimeRange();
    const QDateTime& first = range.first;
    const QDateTime& last = range.second;
    const bool filled = first.isValid() && last.isValid();
    QDateTimeEdit* begin = ui->dateTimeEdit_begin;
    QDateTimeEdit* end = ui->dateTimeEdit_end;

    if (index == AnyTime) {
        updateFromModel();
        // Editors moved by an earlier range choice return to the whole span.
        if (filled) {
            begin->setDateTime(first);
            end->setDateTime(last);
        }
    } else if (index >= LastHour && index <= Last7Days && filled) {
        QDateTime start;
        switch (index) {
        case LastHour:
            start = last.addSecs(-3600);
            break;
        case Last12Hours:
            start = last.addSecs(-43200);
            break;
        case Last24Hours:
            start = last.addDays(-1);
            break;
        default:
            start = last.addDays(-7);
            break;
        }
        if (start < first)
            start = first;
        // Records may have arrived since the editors' ranges were last set,
        // and the custom range may have narrowed them.
        begin->setDateTimeRange(first, last);
        end->setDateTimeRange(first, last);
        begin->setDateTime(start);
        end->setDateTime(last);
    }

    const bool custom = index == ui->comboBox_logTime->count() - 1;
    begin->setEnabled(custom);
    end->setEnabled(custom);
}

void FilterDialog::on_dateTimeEdit_begin_editingFinished()
{
    ui->dateTimeEdit_end->setMinimumDateTime(ui->dateTimeEdit_begin->dateTime());
}

void FilterDialog::on_dateTimeEdit_end_editingFinished()
{
    ui->dateTimeEdit_begin->setMaximumDateTime(ui->dateTimeEdit_end->dateTime());
}

void FilterDialog::on_pushButton_OK_clicked()
{
    // A filter that lets nothing through would hide that the expression
    // itself is wrong: the dialog stays open to mend it.
    if (PatternCheck::refuse(this, ui->lineEdit_keyWord->text(), logFilter().flags))
        return;
    accept();
}

void FilterDialog::on_pushButton_cancle_clicked()
{
    reject();
}
