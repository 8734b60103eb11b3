#pragma once

#include "logmessage.h"

#include <QPair>
#include <QRandomGenerator>
#include <QStringList>
#include <QVector>

#include <vector>

// Realistic records of one device library: the three types, a handful of
// threads, about a fifth naming a board, messages of typical length, times
// rising by a few microseconds to a few milliseconds, long and short line forms.
// A Shape makes the records differ in one dimension or more from that
// default, as logs of other benches do.
class LogGenerator
{
public:
    // Each field at its default gives the records of the default; a
    // percentage is of all records.
    struct Shape
    {
        int boards = 0;      // distinct board names to draw from, the busiest most often; 0: a few
        int chinese = -1;    // percent of messages in Chinese; -1: a few Chinese words here and there
        int longText = 0;    // percent of messages of 1,000 to 4,000 characters
        int shortForm = -1;  // percent of lines in the short form; -1: about three in ten
        int disorder = 0;    // percent of records a little earlier than the one before
        // Messages in the words of the generator's library (camera words for
        // the camera library; board words, and the board names, for the board
        // library) instead of the words both share by default.
        bool libraryWords = false;
        bool isDefault() const;
    };

    explicit LogGenerator(quint32 seed = 1, bool fromCamera = true);

    // Source files written into the long line form; a default set until given.
    void setSourceFiles(const QStringList& files);
    // Time code of the first record.
    void setStartTime(quint64 timeCode);
    // Records timed from `from` up to `to` (time codes) are mostly errors,
    // as when a device fails for a while. Records outside every burst come
    // out as without bursts.
    void addErrorBurst(quint64 from, quint64 to);
    void setShape(const Shape& shape);
    // The name of the board of this rank (0 is the busiest) in a shape with
    // many boards: distinct for distinct ranks, and kept whole by boardNameOf.
    static QString boardOfRank(int rank);

    LogMessage next();
    QVector<LogMessage> batch(int count);
    // The next record as a line without its line end.
    QString nextLine();
    // The next record, in the long form whatever the shape.
    LogMessage nextLongForm();

private:
    QString makeMessage();
    QString chineseMessage(const QString& board);
    QString boardName();

    QRandomGenerator rng;
    // Draws for the shape only, so that the default draws stay as they were.
    QRandomGenerator shapeRng;
    bool camera;
    QStringList sourceFiles;
    QList<qint32> threads;
    QVector<QPair<quint64, quint64>> bursts;
    quint64 micros;  // microseconds since 2000-01-01 of the last record
    Shape shape;
    std::vector<double> boardWeights;  // cumulative, for a skewed draw of the board ranks
};
