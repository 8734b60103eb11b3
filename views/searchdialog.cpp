/*
 * Runs the dialog's side of a search: it sends the keyword and its flags out with applyKeyWord,
 * takes the hits back in setSearchResult and steps through them with scrollToIndex. The search
 * button, a changed keyword field and a step with changed input all end in
 * on_pushButton_search_clicked, which disables the controls until the result arrives. Hits must
 * come in rising row order, since they are looked up by binary search. While there are hits, the
 * dialog watches their model and shifts or drops them as rows come and go.
 */
#include "searchdialog.h"

#include "patterncheck.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QPushButton* addButton(QDialog* dialog, QHBoxLayout* layout, const char* name, const char* text)
{
    // The text arrives in a variable, which the translation tools cannot read; the callers
    // therefore mark their literals with QT_TRANSLATE_NOOP under the context that this tr looks
    // up.
    auto* button = new QPushButton(SearchDialog::tr(text), dialog);
    button->setObjectName(QString::fromLatin1(name));
    // Clicking leaves the focus where it was, normally in the keyword field.
    button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(button);
    return button;
}

QCheckBox* addCheckBox(QDialog* dialog, QHBoxLayout* layout, const char* name, const char* text)
{
    auto* box = new QCheckBox(SearchDialog::tr(text), dialog);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

QHBoxLayout* addRow(QVBoxLayout* parent, const char* name)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    // The row is created without a parent; adding it to the column hands over its ownership.
    parent->addLayout(row);
    return row;
}

}  // namespace

struct SearchDialog::Ui
{
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_keyWord = nullptr;
    QPushButton* pushButton_search = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QCheckBox* checkBox_caseSense = nullptr;
    QCheckBox* checkBox_matchWholeWord = nullptr;
    QCheckBox* checkBox_withRegExp = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton_last = nullptr;
    QPushButton* pushButton_next = nullptr;
    QLabel* label_searchResult = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("SearchDialog"));
        dialog->setWindowTitle(SearchDialog::tr("搜索"));
        dialog->resize(293, 122);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        horizontalLayout_3 = addRow(verticalLayout, "horizontalLayout_3");
        label = new QLabel(SearchDialog::tr("关键词："), dialog);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout_3->addWidget(label);
        lineEdit_keyWord = new QLineEdit(dialog);
        lineEdit_keyWord->setObjectName(QStringLiteral("lineEdit_keyWord"));
        horizontalLayout_3->addWidget(lineEdit_keyWord);
        pushButton_search = addButton(dialog, horizontalLayout_3, "pushButton_search",
                                      QT_TRANSLATE_NOOP("SearchDialog", "搜索"));

        horizontalLayout_2 = addRow(verticalLayout, "horizontalLayout_2");
        checkBox_caseSense =
            addCheckBox(dialog, horizontalLayout_2, "checkBox_caseSense",
                        QT_TRANSLATE_NOOP("SearchDialog", "区分大小写"));
        checkBox_matchWholeWord =
            addCheckBox(dialog, horizontalLayout_2, "checkBox_matchWholeWord",
                        QT_TRANSLATE_NOOP("SearchDialog", "全词匹配"));
        checkBox_withRegExp =
            addCheckBox(dialog, horizontalLayout_2, "checkBox_withRegExp",
                        QT_TRANSLATE_NOOP("SearchDialog", "使用正则表达式"));

        horizontalLayout = addRow(verticalLayout, "horizontalLayout");
        pushButton_last = addButton(dialog, horizontalLayout, "pushButton_last",
                                    QT_TRANSLATE_NOOP("SearchDialog", "上一个"));
        pushButton_next = addButton(dialog, horizontalLayout, "pushButton_next",
                                    QT_TRANSLATE_NOOP("SearchDialog", "下一个"));

        label_searchResult = new QLabel(dialog);
        label_searchResult->setObjectName(QStringLiteral("label_searchResult"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(label_searchResult->sizePolicy().hasHeightForWidth());
        label_searchResult->setSizePolicy(policy);
        verticalLayout->addWidget(label_searchResult);

        // Has to follow the creation and naming of the widgets: it looks up the dialog's children
        // by object name and connects slots such as on_pushButton_last_clicked to them. Renaming a
        // widget without its slot would cut the connection.
        QMetaObject::connectSlotsByName(dialog);
    }
};

SearchDialog::SearchDialog(QWidget* parent) : QDialog(parent), ui(new Ui)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

SearchDialog::~SearchDialog()
{
    delete ui;
}

LogMatchFlags SearchDialog::flagsFromBoxes() const
{
    LogMatchFlags boxes;
    if (ui->checkBox_caseSense->isChecked())
        boxes |= LogMatchCaseSensitive;
    if (ui->checkBox_matchWholeWord->isChecked())
        boxes |= LogMatchWholeWord;
    if (ui->checkBox_withRegExp->isChecked())
        boxes |= LogMatchRegExp;
    return boxes;
}

void SearchDialog::setSearchWidgetsEnabled(bool enabled)
{
    // The keyword field is left out, so the user can go on typing while a search runs.
    for (QWidget* widget : {static_cast<QWidget*>(ui->pushButton_search),
                            static_cast<QWidget*>(ui->pushButton_last),
                            static_cast<QWidget*>(ui->pushButton_next),
                            static_cast<QWidget*>(ui->checkBox_caseSense),
                            static_cast<QWidget*>(ui->checkBox_matchWholeWord),
                            static_cast<QWidget*>(ui->checkBox_withRegExp)})
        widget->setEnabled(enabled);
}

void SearchDialog::on_pushButton_search_clicked()
{
    // Stored before the check: the focus leaving the field for the error box
    // then finds the text unchanged and does not search again.
    keyWord = ui->lineEdit_keyWord->text();
    flags = flagsFromBoxes();
    if (keyWord.isEmpty()) {
        QMessageBox::critical(this, tr("错误"), tr("关键词不能为空！"), QMessageBox::Ok);
        return;
    }
    // A count of 0 would hide that the expression itself is wrong.
    if (PatternCheck::refuse(this, keyWord, flags)) {
        ui->label_searchResult->clear();
        return;
    }
    // The controls are disabled before the signal goes out, because a receiver may answer within
    // the emission. Done afterwards, this would undo what setSearchResult had just enabled.
    setSearchWidgetsEnabled(false);
    searching = true;
    // The window may run the whole search, and even close this dialog, before
    // the emission returns: nothing may follow it here.
    emit applyKeyWord(keyWord, flags);
}

void SearchDialog::on_pushButton_last_clicked()
{
    step(-1);
}

void SearchDialog::on_pushButton_next_clicked()
{
    step(1);
}

void SearchDialog::on_lineEdit_keyWord_editingFinished()
{
    // editingFinished comes with Enter and also when the field loses the focus. Comparing the text
    // keeps a mere visit to the field from repeating the search, or from complaining about an
    // empty keyword after a close.
    if (ui->lineEdit_keyWord->text() != keyWord)
        on_pushButton_search_clicked();
}

void SearchDialog::step(int direction)
{
    // The hits belong to the stored keyword and flags. With other input the step becomes a new
    // search and does not move, as its hits arrive through setSearchResult.
    if (ui->lineEdit_keyWord->text() != keyWord || flagsFromBoxes() != flags) {
        on_pushButton_search_clicked();
        return;
    }
    if (results.isEmpty()) {
        QMessageBox::critical(this, tr("错误"), tr("未搜索到结果！"), QMessageBox::Ok);
        return;
    }
    // Steps wrap around: with three hits, back from position 0 gives 2 and forward from 2 gives 0.
    const int count = results.size();
    if (direction < 0) {
        // After a drop, currentResult already is the hit before the gap.
        if (!currentDropped)
            currentResult = currentResult <= 0 ? count - 1 : currentResult - 1;
    } else {
        // This also holds after a drop. If positions 2 and 3 of five hits went while 2 was
        // current, currentResult is 1, and forward gives 2, which is the former position 4.
        currentResult = (currentResult + 1 >= count || currentResult < 0) ? 0 : currentResult + 1;
    }
    // The gap matters for one step only; from here on currentResult is the hit last shown.
    currentDropped = false;
    emit scrollToIndex(results.at(currentResult));
}

void SearchDialog::setSearchResult(const QModelIndexList& results)
{
    setSearchWidgetsEnabled(true);
    searching = false;
    ui->label_searchResult->setText(tr("搜索到%1条结果").arg(results.size()));
    // Assigned before the trimming below, because firstResultFrom searches the member and not the
    // parameter of the same name.
    this->results = results;
    currentDropped = false;
    const QAbstractItemModel* model = results.isEmpty() ? nullptr : results.first().model();
    if (!results.isEmpty()) {
        if (model) {
            // Rows the model lost between the search and this report.
            const int beyond = firstResultFrom(model->rowCount());
            // With hits in rows 10, 95 and 120 and 100 rows left, beyond is 2 and the last hit
            // goes.
            if (beyond < this->results.size())
                this->results.erase(this->results.begin() + beyond, this->results.end());
        }
        currentResult = this->results.isEmpty() ? -1 : 0;
    }
    watchModel(this->results.isEmpty() ? nullptr : model);
}

void SearchDialog::closeEvent(QCloseEvent* event)
{
    emit applyKeyWord(QString(), flags);
    // Field and keyWord are emptied together, so an editingFinished during the close finds them
    // equal and starts no search.
    ui->lineEdit_keyWord->clear();
    keyWord.clear();
    ui->label_searchResult->clear();
    dropAllResults();
    // A search still running is abandoned: the window drops its result.
    setSearchWidgetsEnabled(true);
    searching = false;
    QDialog::closeEvent(event);
}

void SearchDialog::watchModel(const QAbstractItemModel* model)
{
    // Connecting the same model twice would run each slot twice and shift the hits by double the
    // number of rows.
    if (model == watchedModel)
        return;
    if (watchedModel)
        disconnect(watchedModel, nullptr, this, nullptr);
    watchedModel = model;
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsRemoved, this, &SearchDialog::onRowsRemoved);
    connect(model, &QAbstractItemModel::rowsInserted, this, &SearchDialog::onRowsInserted);
    // After a reset, a new layout or a move, a hit's new row cannot be had by adding or
    // subtracting a count, and plain indexes do not follow their rows. The hits are therefore
    // given up.
    connect(model, &QAbstractItemModel::modelReset, this, &SearchDialog::dropAllResults);
    connect(model, &QAbstractItemModel::layoutChanged, this, &SearchDialog::dropAllResults);
    connect(model, &QAbstractItemModel::rowsMoved, this, &SearchDialog::dropAllResults);
    connect(model, &QObject::destroyed, this, [this]() {
        // Cleared first, so that the watchModel call in dropAllResults returns at once and does
        // not disconnect from an object in destruction.
        watchedModel = nullptr;
        dropAllResults();
    });
}

void SearchDialog::dropAllResults()
{
    results.clear();
    currentResult = -1;
    currentDropped = false;
    watchModel(nullptr);
}

int SearchDialog::firstResultFrom(int row) const
{
    // Gives the position of the first hit in this row or a later one, or the number of hits when
    // there is none. For hits in rows 3, 7 and 9, row 7 gives 1, row 8 gives 2 and row 10 gives 3.
    const auto it = std::lower_bound(results.cbegin(), results.cend(), row,
                                     [](const QModelIndex& hit, int r) { return hit.row() < r; });
    return static_cast<int>(it - results.cbegin());
}

void SearchDialog::moveResult(int position, int rows)
{
    const QModelIndex& hit = std::as_const(results).at(position);
    const int row = hit.row() + rows;
    const int column = hit.column();
    // The index is asked for anew at the shifted row. This relies on the model having its new row
    // count already, as it has when rowsRemoved and rowsInserted are emitted.
    results[position] = watchedModel->index(row, column);
}

void SearchDialog::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    // Hits are top-level rows, so changes among the children of an item do not shift them.
    if (parent.isValid() || results.isEmpty())
        return;
    // The log model removes only a tail or everything, so normally no hit
    // lies after the removed rows and the cost is that of the dropped hits.
    const int lo = firstResultFrom(first);
    const int hi = firstResultFrom(last + 1);
    if (lo == results.size())
        return;
    // Example: hits in rows 3, 7, 9 and 12, rows 7 to 9 removed. lo is 1 and hi is 3, the hit in
    // row 12 moves to 9, and the two between are erased. The moving comes first, while hi still
    // fits the list.
    const int removedRows = last - first + 1;
    for (int i = hi; i < results.size(); ++i)
        moveResult(i, -removedRows);
    const int dropped = hi - lo;
    if (dropped == 0)
        return;
    results.erase(results.begin() + lo, results.begin() + hi);
    if (results.isEmpty()) {
        dropAllResults();
        return;
    }
    // A current hit behind the gap stays the same hit and only its position shrinks: 3 becomes 1
    // when two were dropped.
    if (currentResult >= hi) {
        currentResult -= dropped;
    } else if (currentResult >= lo) {
        // The current hit itself is gone. The one before the gap takes its place, or the last hit
        // if the gap was at the start, and the flag makes the next step back stop there instead of
        // passing over it.
        currentResult = lo > 0 ? lo - 1 : results.size() - 1;
        currentDropped = true;
    }
}

void SearchDialog::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    // An append after the last hit finds nothing to move.
    const int insertedRows = last - first + 1;
    // A hit in the row where the insertion begins is pushed down too: two rows inserted at 5 move
    // it from 5 to 7. The stored indexes still carry the old rows, which is what first refers to.
    // No hit is added or lost, so currentResult stays as it is.
    for (int i = firstResultFrom(first); i < results.size(); ++i)
        moveResult(i, insertedRows);
}
