#pragma once

#include "logmessage.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTableView>

class LogModel;
class MarkableHeader;
class QAction;
class QPushButton;
class QShortcut;
class QTimer;
class RowsTextCopy;

// A table of log records: its columns and their header menu, copying cells
// and rows, following new records at the bottom and its row-marker header.
// Works on the log model itself or on a proxy over it.
class LogTableView : public QTableView
{
    Q_OBJECT

public:
    explicit LogTableView(QWidget* parent = nullptr);
    ~LogTableView() override;

    void setModel(QAbstractItemModel* model) override;

    // The row header, which shows and toggles the marks.
    MarkableHeader* markableHeader() const;

    // Whether the source-file and line-number columns are shown by default
    // ("DisplaySource" == 1).
    static bool displaySource();
    // The columns hidden in a new table: the remembered choice, else the
    // source columns unless displaySource(), and the library column.
    static QList<int> defaultHiddenColumns();
    // Shows or hides a column from the header menu and remembers the choice
    // for the tables made later.
    void setColumnShown(int column, bool shown);

    // The record of the current row becomes the log model's time base, and
    // this table shows the relative-time column. Nothing without a current row.
    void setTimeBaseFromCurrentRow();

    // Follow: with it enabled, the table keeps its last row in view as
    // records arrive, while the user has not scrolled away from the bottom.
    void setFollowEnabled(bool enabled);
    bool followEnabled() const { return followOn; }
    // At the bottom and going along with new records; false while paused.
    bool isFollowing() const { return following; }
    // Records that arrived while following was paused.
    int newRecordCount() const;
    // Back to the bottom, following again.
    void returnToBottom();

    // The selected rows in the libraries' line form, in table order, one line each.
    QString selectedRowsText() const;
    // The rows of the log model behind the selected rows, in table order.
    QVector<QPair<int, int>> selectedSourceSpans() const;
    // A copy of more rows than this is written on a worker; fewer are
    // written at once (well under a tenth of a second).
    static constexpr int directCopyRows = 20000;
    // The message column narrows down to this width before the other shown
    // columns go out of sight.
    static constexpr int minimumMessageWidth = 200;
    // A copy of rows that runs on a worker.
    bool isCopyingRows() const;
    // Ends that copy without touching the clipboard (also Escape).
    void cancelRowsCopy();
    // The record behind a row of this table's model; false when there is none.
    bool recordAt(int row, LogMessage* record) const;

    // Selects row and scrolls it into view the given way.
    void showRow(int row, ScrollHint hint);

public slots:
    // The text of the current cell to the clipboard (empty without one).
    void copyCurrentCell();
    // selectedRowsText() to the clipboard: at once for a few rows, else from
    // a worker, the clipboard getting the rows when it ends.
    void copySelectedRows();

signals:
    // A copy that runs on a worker and has taken longer than a tenth of a
    // second, every tenth of a second until it ends: how far it is and a
    // note for the status bar.
    void rowsCopyProgress(int percent, const QString& note);
    // Such a copy ended (the rows are on the clipboard) or was cancelled:
    // the note says which.
    void rowsCopyEnded(const QString& note);
    // The current row changed, or the table got the focus: the record the
    // user looks at in this table.
    void currentRecordChanged(LogTableView* view);
    // "高亮所选文字" on a cell: its text and column (LogModel::Column).
    void quickHighlightRequested(const QString& text, int column);
    // "清除快速高亮".
    void clearQuickHighlightsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    void addCopyActions();
    // "编辑备注…": the note of the current row's record, which it marks.
    void addNoteAction();
    void addColumnActions();
    void addTimeBaseActions();
    void addHighlightActions();
    void updateTimeBaseActions();
    // After every batch the log model took.
    void onRecordsArrived();
    void onScrolled(int value);
    void onRangeChanged(int min, int max);
    void setFollowing(bool on);
    void updateNewRecordsBar();
    void placeNewRecordsBar();
    int newRecordsBarHeight() const;
    // The message column takes the room the other shown columns leave.
    void fitMessageColumn();
    int rowCountNow() const;
    void onCopyTick();
    void onRowsCopied(const QString& text);
    void endRowsCopy(const QString& note);
    // Hidden, or inside a hidden widget, other than a widget not yet shown.
    bool hiddenByChoice() const;

    LogModel* logSource = nullptr;
    QMetaObject::Connection arrivals;
    QMetaObject::Connection baseChanges;
    QAction* clearTimeBaseAction = nullptr;
    QPushButton* newRecordsBar = nullptr;
    bool settingBarRoom = false;

    RowsTextCopy* rowsCopy = nullptr;
    QTimer* copyTick = nullptr;
    QShortcut* cancelCopyKey = nullptr;
    // Whether the running copy has shown its progress, and how often it had
    // to start again because the records changed before it took them.
    bool copyAnnounced = false;
    int copyRestarts = 0;

    bool followOn = false;
    bool following = true;
    // Rows of the model when following paused; the bar counts from there.
    int rowsAtPause = 0;
    // This table's own scrolls, which say nothing about where the user wants to be.
    bool ownScroll = false;
    // The last scroll that laid the rows out at once, and whether the view's
    // pending layout is to take the table on to its new bottom.
    QElapsedTimer lastFullScroll;
    bool bottomAfterLayout = false;

    // The message column's width until the user sizes it.
    bool messageSized = false;
    bool fittingMessage = false;
};
