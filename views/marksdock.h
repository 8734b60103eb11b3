#pragma once

#include <QDockWidget>

class LogModel;
class MarkListModel;
class QTableView;

// The dock 标记: the marks in time order (time, library, type, note,
// message). A click on a mark chooses its record; Delete takes the selected
// marks off. It follows the marks as they change.
class MarksDock : public QDockWidget
{
    Q_OBJECT

public:
    MarksDock(LogModel* model, QWidget* parent = nullptr);

    QTableView* table() const { return view; }
    MarkListModel* listModel() const { return list; }

signals:
    // The log model's row of the mark's record that was clicked.
    void recordChosen(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void removeSelected();

    LogModel* const model;
    MarkListModel* list = nullptr;
    QTableView* view = nullptr;
};
