#pragma once

#include "logmessage.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <vector>

// The marked records of the log model, each with a one-line note. Kept beside
// the records, as the ascending rows of the marked ones: the model moves the
// rows with their records whenever it puts records in among them, and drops
// every mark when it is cleared. Everything here runs on the GUI thread.
class RecordMarks : public QObject
{
    Q_OBJECT

public:
    struct Mark
    {
        int row = 0;
        QString note;
    };
    // A row that follows its record as the marks do (a table's current mark);
    // -1 for none, and -1 again once the records are cleared.
    struct Anchor
    {
        int row = -1;
    };

    explicit RecordMarks(QObject* parent = nullptr);
    // The records the rows count; rows beyond them are never marked. Null
    // (as made): any row.
    void setRecords(const QVector<LogMessage>* records) { shownRecords = records; }

    // Ascending rows, one entry per marked record.
    const std::vector<Mark>& marks() const { return list; }
    int count() const { return int(list.size()); }
    bool isMarked(int row) const;
    // The index into marks() of the first mark at or after row.
    int indexAtOrAfter(int row) const;
    QString note(int row) const;

    // Marks the record of row, or unmarks it (its note goes with it); true
    // when it is marked now.
    bool toggle(int row);
    // No effect when row is marked already.
    void add(int row, const QString& note = QString());
    // No effect when row is not marked.
    void remove(int row);
    // Marks the record of row too if it was not marked.
    void setNote(int row, const QString& note);
    // Replaces every mark (kept marks coming back); rows need not be sorted,
    // the last note of a row given twice wins.
    void setAll(std::vector<Mark> marks);
    // The records are going: every mark and every anchor goes.
    void clear();

    void addAnchor(Anchor* anchor);
    void removeAnchor(Anchor* anchor);

    // Called by the model before it merges batch, in time order, into the
    // records after row k of logs; tailOrdered: the records after k are in
    // time order. Records of equal time keep their order, the held ones
    // before the batch's. Moves every mark and anchor after k to where its
    // record will stand; finishMerge() announces it once the rows are in.
    void prepareMerge(const QVector<LogMessage>& logs, int k, bool tailOrdered,
                      const QVector<LogMessage>& batch);
    void finishMerge();

signals:
    // Marks were added or removed, or a note changed.
    void marksChanged();
    // Marks moved with their records (rows came in before them).
    void marksMoved();
    // Just before clear() removes the marks; the records are still there.
    void aboutToBeCleared();

private:
    std::vector<Mark>::iterator find(int row);
    std::vector<Mark>::const_iterator find(int row) const;

    bool isRecord(int row) const
    {
        return row >= 0 && (!shownRecords || row < shownRecords->size());
    }

    const QVector<LogMessage>* shownRecords = nullptr;
    std::vector<Mark> list;
    std::vector<Anchor*> anchors;
    bool moved = false;
};
