#pragma once

#include "keywordmatcher.h"
#include "logfilter.h"
#include "logmessage.h"

#include <QSortFilterProxyModel>
#include <QVector>

#include <array>
#include <vector>

class LogModel;

// The records of the log model that meet a LogFilter, kept live: rows the log
// model gains later are tested as they arrive. Its source model is always
// logModel().
class LogFilterModel : public QSortFilterProxyModel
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
        ThreadIdsCriterion,
        DevicesCriterion,
    };
    Q_ENUM(Criterion)

    explicit LogFilterModel(QObject* parent);
    // Hands saves still writing over to the log model: they work on their own
    // copy of the rows and finish without this model.
    ~LogFilterModel() override;

    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

    // The criterion in force that rejects msg, or NoCriterion. GUI thread.
    Criterion rejectingCriterion(const LogMessage& msg) const;

    // Set by filter(): the filter last applied and the criteria it puts in force.
    LogFilter criteria;
    bool useSource = false;
    bool useTime = false;
    bool useTypes = false;
    bool useKeyWord = false;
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
    Criterion rejection(const LogMessage& msg, const KeywordMatcher& keyWord) const;
    const LogModel* logSource() const;
    void refilter();

    KeywordMatcher matcher;
    // Per type code: whether its name is among criteria.types.
    std::array<bool, 256> typeAdmitted{};
    QVector<int> sortedThreadIds;
    // The verdicts of the pass in progress, worked out in parallel before the
    // proxy asks for them row by row; null outside that pass.
    const std::vector<char>* passVerdicts = nullptr;
};
