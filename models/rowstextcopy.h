#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class LogModel;

// The text of rows of the log model in the libraries' line form, one line
// each ended by "\n", as a copy to the clipboard gives it. A large copy
// runs on a worker of the global pool: it takes the records under the read
// side of logLock() in one short hold, then writes their lines while the
// GUI thread goes on, reporting how far it is and stopping when cancelled.
class RowsTextCopy : public QObject
{
    Q_OBJECT

public:
    // Rows of the log model, first and last of each span, in the order their
    // lines are written.
    using Spans = QVector<QPair<int, int>>;

    explicit RowsTextCopy(QObject* parent = nullptr);
    // Cancels a copy still running and waits for its worker.
    ~RowsTextCopy() override;

    static int rowCount(const Spans& spans);
    // The text at once, on this thread, under the read side of logLock().
    static QString textOf(const LogModel* model, const Spans& spans);

    // Starts a copy of the rows as model holds them now (GUI thread); one
    // still running is cancelled first. Should the records change before
    // the worker has taken them, stale() comes instead of finished().
    void start(const LogModel* model, const Spans& spans);
    void cancel();
    bool isRunning() const { return running; }
    // Percent of the lines written by the running copy.
    int progress() const;
    int rows() const { return rowsCopied; }

signals:
    void finished(const QString& text);
    void cancelled();
    void stale();

private:
    struct Job;
    enum class Outcome { Done, Cancelled, Stale };
    struct Result
    {
        Outcome outcome = Outcome::Done;
        QString text;
    };

    static Result run(const std::shared_ptr<Job>& job);
    void onWorkerFinished();

    std::shared_ptr<Job> job;
    QFutureWatcher<Result>* watcher = nullptr;
    QMetaObject::Connection changeWatch[3];
    bool running = false;
    int rowsCopied = 0;
};
