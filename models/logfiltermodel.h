#pragma once

#include "keywordmatcher.h"
#include "logfilter.h"
#include "logmessage.h"

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QVector>

#include <array>
#include <vector>

class LogModel;

// The records of the log model that meet a LogFilter, kept live: rows the log
// model gains later are tested as they arrive. Its source model is always
// logModel(). The rows are kept as the ascending list of the source rows
// they show, so rows the log model puts in among its old ones cost one
// binary search and one shift of the later entries.
class LogFilterModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    // The criteria in the order they are tested; the first that fails rejects a record.
    enum Criterion {
        NoCriterion,  // the record is accepted
        SourceCriterion,
        TimeCriterion,
        TypesCriterion,
        KeyWordCriterion,
        ExcludeWordCriterion,
        ThreadIdsCriterion,
        DevicesCriterion,
    };
    Q_ENUM(Criterion)

    explicit LogFilterModel(QObject* parent);
    // Hands saves still writing over to the log model: they work on their own
    // copy of the rows and finish without this model.
    ~LogFilterModel() override;

    void setSourceModel(QAbstractItemModel* model) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    using QObject::parent;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    // The source's cells, but the interval column counts from the row before
    // in this model's rows, not in the source's; with a context, the messages
    // of the records that meet the criteria are bold.
    QVariant data(const QModelIndex& proxyIndex, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The records among the rows that meet the criteria: all of them unless
    // the filter shows a context.
    int admittedCount() const;
    // Whether the record of sourceRow meets the criteria (and is not only
    // context), as the last pass and the changes since found.
    bool isAdmitted(int sourceRow) const;

    // Whether the record of sourceRow belongs to this model's rows.
    virtual bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const;

    // The criterion in force that rejects msg, or NoCriterion. GUI thread.
    Criterion rejectingCriterion(const LogMessage& msg) const;

    // Set by filter(): the filter last applied and the criteria it puts in force.
    LogFilter criteria;
    bool useSource = false;
    bool useTime = false;
    bool useTypes = false;
    bool useKeyWord = false;
    bool useExcludeWord = false;
    bool useThreadIds = false;
    bool useDevices = false;

public slots:
    // Applies the criteria to every record and returns when the rows are
    // complete. The pass runs on the global thread pool while this thread
    // keeps serving events; apply it before a view is given the model, as the
    // proxy announces its rows from the pool thread.
    void filter(LogFilter filter);
    // Starts saving the records of this model's rows, in row order, into the
    // file; rows of both libraries go into one file per library, named as
    // LogModel::dumpToFile names them. The records are copied on the global pool under the read side of
    // logLock() while this thread keeps serving events; the file is written
    // on a thread of its own. True means started; the end comes as the log
    // model's saveFinished. On false errorStr names the file and the reason.
    bool dumpToFile(QString fileName, QString& errorStr);

private:
    Criterion rejection(const LogMessage& msg, const KeywordMatcher& keyWord,
                        const KeywordMatcher& excludeWord) const;
    const LogModel* logSource() const;
    void refilter();
    // The source row that row of this model shows.
    int sourceRowOf(int row) const;
    // The source rows that filterAcceptsRow admits, tested here and now.
    std::vector<int> acceptedRows() const;
    // The source rows shown for the admitted ones, with `context` rows around each.
    std::vector<int> withContext(const std::vector<int>& admittedRows) const;
    // Brings the rows shown among source rows lo to hi to those that the
    // admitted ones and their context give, announcing each change; the
    // rows outside are right already.
    void syncShown(int lo, int hi);
    void contextRowsInserted(int first, int last);

    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QVector<int>& roles);
    void sourceHeaderDataChanged(Qt::Orientation orientation, int first, int last);
    void sourceLayoutAboutToBeChanged();
    void sourceLayoutChanged();
    void sourceAboutToBeReset();
    void sourceReset();

    // The source rows shown, ascending: row r of this model is rows[r].
    std::vector<int> rows;
    // Records shown around each admitted one (criteria.context, bounded).
    int context = 0;
    // With a context: the source rows admitted, ascending. Without one they
    // are the rows shown, and this stays empty.
    std::vector<int> admitted;
    // While an insertion is being announced: its rows, already in rows.
    int hiddenAt = 0;
    int hidden = 0;
    // Between the source's announcement of a removal and the removal: the
    // rows of this model that go.
    int removingAt = 0;
    int removing = 0;
    QVector<QMetaObject::Connection> sourceConnections;
    // Across a layout change of the source: this model's persistent indexes
    // and the source indexes they showed.
    QModelIndexList layoutProxyIndexes;
    QVector<QPersistentModelIndex> layoutSourceIndexes;

    KeywordMatcher matcher;
    KeywordMatcher excluder;
    // Per type code: whether its name is among criteria.types.
    std::array<bool, 256> typeAdmitted{};
    QVector<int> sortedThreadIds;
    // The verdicts of the pass in progress, worked out in parallel before the
    // proxy asks for them row by row; null outside that pass.
    const std::vector<char>* passVerdicts = nullptr;
};
