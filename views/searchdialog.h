#pragma once

#include "logmatch.h"

#include <QDialog>
#include <QModelIndex>
#include <QModelIndexList>
#include <QString>

class QAbstractItemModel;

// Modeless dialog that asks the main window to search a keyword in the
// records' messages, shows the number of hits and steps through them. The
// window runs the search and shows each hit; the dialog keeps the hits.
class SearchDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SearchDialog(QWidget* parent = nullptr);
    ~SearchDialog() override;

    // Called by the window when the newest search has finished. The hits are
    // message cells of one model in ascending row order; from now on the
    // dialog drops those that the model's later changes invalidate.
    void setSearchResult(const QModelIndexList& results);

    // From a search request until its result arrives or the dialog is closed.
    bool isSearching() const { return searching; }
    const QModelIndexList& searchResults() const { return results; }
    // Position in searchResults() of the hit shown last; -1 when none.
    int currentResultIndex() const { return currentResult; }

signals:
    // A non-empty str requests a search; an empty one ends the highlighting.
    void applyKeyWord(QString str, LogMatchFlags flags);
    // The hit index is to be shown.
    void scrollToIndex(QModelIndex index);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_pushButton_search_clicked();
    void on_pushButton_last_clicked();
    void on_pushButton_next_clicked();
    void on_lineEdit_keyWord_editingFinished();

private:
    struct Ui;

    LogMatchFlags flagsFromBoxes() const;
    void setSearchWidgetsEnabled(bool enabled);
    // Previous (-1) or next (+1) hit, or a new search when the input changed.
    void step(int direction);

    void watchModel(const QAbstractItemModel* model);
    void dropAllResults();
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    // Points the hit at position to the row rows further down (up when negative).
    void moveResult(int position, int rows);
    // Position of the first hit at or after row; hits are in ascending row order.
    int firstResultFrom(int row) const;

    Ui* ui = nullptr;
    QString keyWord;
    LogMatchFlags flags;
    QModelIndexList results;
    int currentResult = -1;
    // The hit shown last was dropped; currentResult is then the hit before
    // the gap it left (circularly), so the next step goes on from the gap.
    bool currentDropped = false;
    bool searching = false;
    const QAbstractItemModel* watchedModel = nullptr;
};
