/*
 * Checks a filtering proxy over the application-wide log model by writing its rows out as short
 * strings and comparing them with lists worked out by hand and with a separate reference filter.
 * The log model is shared by the tests, so it is emptied before and after each one; a test fills
 * it, attaches a proxy, calls filter() and then reads the rows. Further tests look at which thread
 * tests the rows, how the proxy waits for the log's lock, and which signals it sends as records
 * arrive. Randomised tests drive the proxy through long series of changes, with fixed seeds so
 * that a failing run can be repeated.
 */
#include "logfiltermodel.h"
#include "modelannouncements.h"
#include "loggenerator.h"
#include "logmodel.h"
#include "referenceforms.h"
#include "testhelpers.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QFont>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// Takes the message as UTF-8 because some fixture texts are Chinese. Fields not set here keep the
// defaults of LogMessage.
LogMessage record(bool fromCamera, int type, int threadId, quint64 timeCode, const char* message)
{
    LogMessage msg;
    msg.fromCamera = fromCamera;
    msg.type = quint8(type);
    msg.threadId = threadId;
    msg.timeCode = timeCode;
    msg.message = QString::fromUtf8(message);
    return msg;
}

// Rows 0 to 5 of the fixture, in time order.
QVector<LogMessage> fixture()
{
    // The odd values are there for particular criteria: thread numbers -1 and 0 in rows 2 and 3,
    // type 3 in row 5, which has no type name, and capitals in row 5 to tell case-sensitive
    // matching from plain. Changing a row here means working out the expected lists in
    // criteria_data() again.
    return {
        record(true, 0, 7, 100, "open camera board:CXP-2 ok"),
        record(false, 1, 8, 200, "grab frame board:GrabA failed"),
        record(true, 2, -1, 300, "open stream failed"),
        record(false, 0, 0, 400, "打开设备 board:x"),
        record(true, 0, 9, 500, "set Gain 5"),
        record(false, 3, 9, 600, "Open CAMERA"),
    };
}

// Source rows of the proxy's rows, as "0 2 4".
QString sourceRows(const QAbstractProxyModel& model)
{
    QStringList rows;
    // Rows are taken in the proxy's own order and not sorted, so a proxy that holds the right rows
    // in the wrong order fails the comparison too.
    for (int row = 0; row < model.rowCount(); ++row)
        rows << QString::number(model.mapToSource(model.index(row, LogModel::TypeColumn)).row());
    return rows.join(QLatin1Char(' '));
}

// Puts each record of the shared log model to the reference filter, with no proxy involved. The
// result has the same form as sourceRows(), so the two strings can be compared directly.
QString referenceRows(const LogFilter& filter)
{
    QStringList rows;
    for (int row = 0; row < logModel()->rowCount(); ++row) {
        if (ReferenceForms::filterAcceptsRow(*logModel(), row, filter))
            rows << QString::number(row);
    }
    return rows.join(QLatin1Char(' '));
}

// Names the criteria the model has switched on. The order of the table below is fixed, so an
// expected string has to list its names in that same order, such as "source time types keyWord".
QString inForce(const LogFilterModel& model)
{
    QStringList names;
    const QList<QPair<bool, const char*>> flags = {
        {model.useSource, "source"},   {model.useTime, "time"},
        {model.useTypes, "types"},     {model.useKeyWord, "keyWord"},
        {model.useExcludeWord, "excludeWord"},
        {model.useThreadIds, "threadIds"}, {model.useDevices, "devices"},
    };
    for (const auto& flag : flags) {
        if (flag.first)
            names << QString::fromLatin1(flag.second);
    }
    return names.join(QLatin1Char(' '));
}

// Notes the thread of every row test.
class RecordingFilterModel : public LogFilterModel
{
public:
    using LogFilterModel::LogFilterModel;

    // Several worker threads may get here at once, hence the lock around the list. The inner block
    // releases it before the real test runs, so the recording does not make the row tests wait for
    // one another.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        {
            QMutexLocker locker(&mutex);
            threads.append(QThread::currentThread());
        }
        return LogFilterModel::filterAcceptsRow(sourceRow, sourceParent);
    }

    // Returns a copy made under the lock, so the caller can study it while more tests are being
    // recorded.
    QList<QThread*> testedOn() const
    {
        QMutexLocker locker(&mutex);
        return threads;
    }

private:
    // Both members are mutable because filterAcceptsRow() is const and still has to record its
    // call.
    mutable QMutex mutex;
    mutable QList<QThread*> threads;
};

// Collects the complaints of item-model testers in warning mode; their
// test-framework mode spends most of a long run formatting the checks that
// pass.
class TesterComplaints
{
public:
    // The handler is installed for the whole process, and the one it replaces is kept for the
    // destructor to put back. The list is static and outlives each object, so whatever an earlier
    // test left in it is thrown away here.
    TesterComplaints() : previous(qInstallMessageHandler(&TesterComplaints::note))
    {
        list().clear();
    }
    ~TesterComplaints() { qInstallMessageHandler(previous); }
    TesterComplaints(const TesterComplaints&) = delete;
    TesterComplaints& operator=(const TesterComplaints&) = delete;

    // The complaints since the last call, one a line.
    QString take()
    {
        // Emptying the list on each call is what lets a test tie a complaint to the step that has
        // just run.
        const QString text = list().join(QLatin1Char('\n'));
        list().clear();
        return text;
    }

private:
    static QStringList& list()
    {
        // A message handler is a plain function with no object behind it, so the list has to be
        // reachable without one.
        static QStringList complaints;
        return complaints;
    }
    static void note(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Whatever is not debug or info text counts as a complaint, whichever category it comes
        // from, and nothing is passed on to the former handler. A warning from the model under
        // test therefore fails a test just as one from the tester does.
        if (type != QtDebugMsg && type != QtInfoMsg)
            list() << QStringLiteral("%1: %2").arg(QLatin1String(context.category), text);
    }

    QtMessageHandler previous;
};

// A flat list of numbers that changes in every way an item model announces.
class NumberModel : public QAbstractListModel
{
public:
    // Tests read this directly, but changes go through the methods below, since an unannounced
    // change would leave the proxy out of step with its source.
    QVector<int> numbers;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A list has no children, so a valid parent has to report zero rows; otherwise it would
        // look like an endless tree.
        return parent.isValid() ? 0 : numbers.size();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return QVariant();
        return numbers.at(index.row());
    }

    void insertRun(int row, const QVector<int>& run)
    {
        // The last row announced is inclusive: three numbers inserted at row 2 are announced as
        // rows 2 to 4. An empty run would give a last row before the first, so callers pass at
        // least one number. A row equal to the size appends.
        beginInsertRows(QModelIndex(), row, row + run.size() - 1);
        for (int i = 0; i < run.size(); ++i)
            numbers.insert(row + i, run.at(i));
        endInsertRows();
    }

    void removeRun(int row, int count)
    {
        // The count must be at least one and the run must end inside the list, since the
        // announcement is made before anything is removed.
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        numbers.remove(row, count);
        endRemoveRows();
    }

    void changeRun(int row, const QVector<int>& values)
    {
        // Overwrites in place and sends one signal for the whole run. A changed number may start
        // or stop being a multiple of three, so the proxy may have to add or drop rows in answer
        // to a plain dataChanged.
        for (int i = 0; i < values.size(); ++i)
            numbers[row + i] = values.at(i);
        emit dataChanged(index(row), index(row + values.size() - 1));
    }

    void moveRun(int row, int count, int to)
    {
        // The destination is given in row numbers from before the move. Qt refuses a move whose
        // destination lies inside the run or directly at either end of it; the list is then left
        // as it was and nothing is announced.
        if (!beginMoveRows(QModelIndex(), row, row + count - 1, QModelIndex(), to))
            return;
        const QVector<int> run = numbers.mid(row, count);
        numbers.remove(row, count);
        // Taking the run out shifts the later rows up, so a destination behind it has to shrink by
        // the count. Moving rows 1 and 2 of "a b c d e" to 4 leaves "a d e" and inserts at 4 - 2 =
        // 2, which gives "a d b c e".
        const int at = to > row ? to - count : to;
        for (int i = 0; i < count; ++i)
            numbers.insert(at + i, run.at(i));
        endMoveRows();
    }

    void sortDescending()
    {
        emit layoutAboutToBeChanged();
        // The persistent indexes are fetched after the first signal, because listeners may create
        // theirs while answering it. The numbers they point at are read before the sort, as their
        // rows refer to the old order.
        QModelIndexList before = persistentIndexList();
        QVector<int> values;
        for (const QModelIndex& index : qAsConst(before))
            values.append(numbers.at(index.row()));
        std::stable_sort(numbers.begin(), numbers.end(), std::greater<int>());
        // Finds each remembered number in the new order. With 5 9 5 and an index on row 2, the
        // sorted list is 9 5 5 and the index goes to row 1, the first 5.
        QModelIndexList after;
        // Equal numbers are told apart by nothing; any row holding the
        // number will do for the proxy, which maps by row.
        for (int value : qAsConst(values))
            after.append(index(int(std::find(numbers.cbegin(), numbers.cend(), value) - numbers.cbegin())));
        // Has to come before layoutChanged(), so that listeners find their persistent indexes
        // already on the new rows.
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

    void resetTo(const QVector<int>& values)
    {
        beginResetModel();
        numbers = values;
        endResetModel();
    }
};

// Shows the numbers of a NumberModel that are not multiples of three.
class NumberFilterModel : public LogFilterModel
{
public:
    using LogFilterModel::LogFilterModel;

    // Takes the place of the log criteria altogether, so the base class's upkeep of rows and
    // context can be tested with plain numbers: 4 is admitted, while 6 and 0 are not.
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        return !sourceParent.isValid() &&
               sourceModel()->index(sourceRow, 0).data().toInt() % 3 != 0;
    }
};

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row, with init() and cleanup() around every run.
class TestLogFilterModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void criteria_data();
    void criteria();
    void evaluationOrder_data();
    void evaluationOrder();
    void passRunsOffTheGuiThread();
    void passWaitsForWriters();
    void filterAgain();
    void liveInsertionAndClear();
    void agreesWithReference();
    void context_data();
    void context();
    void followsEveryChangeOfTheSource_data();
    void followsEveryChangeOfTheSource();
    void lateBatchesAgreeWithReference();
    void timeSpansOfTheShownRows_data();
    void timeSpansOfTheShownRows();
};

void TestLogFilterModel::init()
{
    // Source row numbers in the expected strings count from 0, so no record of an earlier test may
    // remain.
    logModel()->clear();
}

void TestLogFilterModel::cleanup()
{
    // Runs after a failed check as well; by then the test function has returned and its local
    // proxies are gone.
    logModel()->clear();
}

void TestLogFilterModel::criteria_data()
{
    // Each row gives a filter, the source rows it should leave, and the names of the criteria that
    // should be in force. One filter object is reused: f = {} starts afresh, and rows without it
    // in between build on the settings of the row before.
    QTest::addColumn<LogFilter>("filter");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("used");

    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    LogFilter f;
    QTest::newRow("default admits everything") << f << u("0 1 2 3 4 5") << QString();

    f = {};
    f.source = 1;
    QTest::newRow("source 1: camera library") << f << u("0 2 4") << u("source");
    f.source = 0;
    QTest::newRow("source 0: board library") << f << u("1 3 5") << u("source");
    // A source that matches neither library still counts as a criterion in force, so nothing is
    // shown instead of everything.
    f.source = 2;
    QTest::newRow("source 2 admits nothing") << f << QString() << u("source");

    f = {};
    // A time range needs both bounds. With only one of them set the criterion stays out of force,
    // which is why the last column is empty here and for the end bound below.
    f.beginTime = 200;
    QTest::newRow("begin alone restricts nothing") << f << u("0 1 2 3 4 5") << QString();
    f = {};
    f.endTime = 400;
    QTest::newRow("end alone restricts nothing") << f << u("0 1 2 3 4 5") << QString();
    f.beginTime = 200;
    QTest::newRow("time range includes both ends") << f << u("1 2 3") << u("time");
    // The end is still 400, so the range starts after it ends; it is in force and holds no record.
    f.beginTime = 401;
    QTest::newRow("empty time range") << f << QString() << u("time");

    f = {};
    f.types = QStringList{u("info")};
    QTest::newRow("types info") << f << u("0 3 4") << u("types");
    f.types = QStringList{u("warning"), u("error")};
    QTest::newRow("types warning and error") << f << u("1 2") << u("types");
    f.types = QStringList{u("Info"), u("ERROR")};
    QTest::newRow("types compared with case") << f << QString() << u("types");
    // A list holding one empty name is not an empty list: the criterion is in force and admits row
    // 5, whose type code 3 has no name.
    f.types = QStringList{QString()};
    QTest::newRow("type name empty: unknown type code") << f << u("5") << u("types");

    f = {};
    f.keyWord = u("open");
    QTest::newRow("keyword plain") << f << u("0 2 5") << u("keyWord");
    f.flags = LogMatchCaseSensitive;
    f.keyWord = u("Open");
    QTest::newRow("keyword with case") << f << u("5") << u("keyWord");
    // Replaces the case flag instead of adding to it, so "camera" also finds "CAMERA" in row 5.
    f.flags = LogMatchWholeWord;
    f.keyWord = u("camera");
    QTest::newRow("keyword whole word") << f << u("0 5") << u("keyWord");
    f.keyWord = u("cam");
    QTest::newRow("keyword whole word, inside words") << f << QString() << u("keyWord");
    f.flags = LogMatchRegExp;
    f.keyWord = u("open.*fail");
    QTest::newRow("keyword regexp") << f << u("2") << u("keyWord");
    // This text is not a valid pattern. As a keyword it admits nothing; as an exclusion further
    // down it removes nothing. In both places the criterion still counts as in force.
    f.keyWord = u("(");
    QTest::newRow("keyword invalid pattern") << f << QString() << u("keyWord");
    f.flags = {};
    f.keyWord = u("设备");
    QTest::newRow("keyword Chinese") << f << u("3") << u("keyWord");

    // Exclusion, with each option of its own, alone and after a keyword.
    f = {};
    f.excludeWord = u("OPEN");
    QTest::newRow("exclusion plain, case ignored") << f << u("1 3 4") << u("excludeWord");
    f.excludeFlags = LogMatchCaseSensitive;
    f.excludeWord = u("Open");
    QTest::newRow("exclusion with case") << f << u("0 1 2 3 4") << u("excludeWord");
    f.excludeFlags = LogMatchWholeWord;
    f.excludeWord = u("camera");
    QTest::newRow("exclusion whole word") << f << u("1 2 3 4") << u("excludeWord");
    f.excludeWord = u("cam");
    QTest::newRow("exclusion whole word, inside words") << f << u("0 1 2 3 4 5") << u("excludeWord");
    f.excludeFlags = LogMatchRegExp;
    // Rows 1 and 2 end in "failed" and drop out, and the other four stay.
    f.excludeWord = u("fail(ed)?$");
    QTest::newRow("exclusion regexp") << f << u("0 3 4 5") << u("excludeWord");
    f.excludeFlags = LogMatchRegExp | LogMatchCaseSensitive;
    f.excludeWord = u("^[A-Z]");
    QTest::newRow("exclusion regexp with case") << f << u("0 1 2 3 4") << u("excludeWord");
    f.excludeWord = u("(");
    QTest::newRow("exclusion invalid pattern leaves everything in")
        << f << u("0 1 2 3 4 5") << u("excludeWord");
    f.excludeFlags = {};
    f.excludeWord = u("设备");
    QTest::newRow("exclusion Chinese") << f << u("0 1 2 4 5") << u("excludeWord");
    // The keyword alone leaves rows 0, 2 and 5; the exclusion then takes out row 2, "open stream
    // failed".
    f.keyWord = u("open");
    f.excludeWord = u("fail");
    QTest::newRow("keyword and exclusion") << f << u("0 5") << u("keyWord excludeWord");
    f.flags = LogMatchCaseSensitive;
    f.excludeFlags = LogMatchWholeWord;
    f.excludeWord = u("stream");
    QTest::newRow("keyword and exclusion, each with its options")
        << f << u("0") << u("keyWord excludeWord");
    // The pattern ignores case and finds rows 0, 1, 2 and 5. The exclusion minds case, so "CAMERA"
    // removes only row 5 and leaves the lower-case "camera" of row 0.
    f.flags = LogMatchRegExp;
    f.keyWord = u("open|grab");
    f.excludeFlags = LogMatchCaseSensitive;
    f.excludeWord = u("CAMERA");
    QTest::newRow("regexp keyword, exclusion with case") << f << u("0 1 2") << u("keyWord excludeWord");
    // Rows 0, 1 and 2 contain a small "o", but "Open CAMERA" has none and is the one record left.
    // Once the exclusion ignores case, that record goes as well.
    f.excludeWord = u("o");
    QTest::newRow("exclusion with case keeps the record in capitals")
        << f << u("5") << u("keyWord excludeWord");
    f.excludeFlags = {};
    QTest::newRow("exclusion of every kept record") << f << QString() << u("keyWord excludeWord");

    f = {};
    f.threadIds = {7, 9};
    QTest::newRow("thread numbers") << f << u("0 4 5") << u("threadIds");
    // Rows 3 and 2 do carry these numbers, yet 0 and -1 count as having no thread number, so
    // listing them admits nothing.
    f.threadIds = {0, -1};
    QTest::newRow("no thread number never passes") << f << QString() << u("threadIds");

    f = {};
    f.devices = QStringList{u("CXP-2")};
    QTest::newRow("device") << f << u("0") << u("devices");
    f.devices = QStringList{u("Grab")};
    QTest::newRow("device name loses its final letter") << f << u("1") << u("devices");
    // The name in "board:GrabA" is compared as "Grab", so the full "GrabA" misses it, and "cxp-2"
    // misses "CXP-2" by its case.
    f.devices = QStringList{u("GrabA"), u("cxp-2")};
    QTest::newRow("device compared with case, as read") << f << QString() << u("devices");
    f.devices = QStringList{QString(), u("x")};
    QTest::newRow("message without a board name never passes") << f << QString() << u("devices");

    f = {};
    // Source 1 leaves rows 0, 2 and 4, and the keyword drops 4; the types and times chosen remove
    // nothing more. Below, the thread numbers drop row 2, whose number is -1, and the exclusion
    // "ok" finally drops row 0.
    f.source = 1;
    f.types = QStringList{u("info"), u("error")};
    f.keyWord = u("OPEN");
    f.beginTime = 100;
    f.endTime = 600;
    QTest::newRow("criteria combined") << f << u("0 2") << u("source time types keyWord");
    f.threadIds = {7, 8};
    f.devices = QStringList{u("CXP-2")};
    QTest::newRow("all six criteria") << f << u("0") << u("source time types keyWord threadIds devices");
    f.excludeWord = u("ok");
    QTest::newRow("all seven criteria")
        << f << QString() << u("source time types keyWord excludeWord threadIds devices");
}

void TestLogFilterModel::criteria()
{
    QFETCH(LogFilter, filter);
    QFETCH(QString, rows);
    QFETCH(QString, used);

    logModel()->addLogMessages(fixture());
    LogFilterModel model(nullptr);
    model.setSourceModel(logModel());
    // The rows are read straight after this call, so filter() must not return before its pass has
    // finished and its result is in place.
    model.filter(filter);
    QCOMPARE(sourceRows(model), rows);
    QCOMPARE(inForce(model), used);
    // The hand-written list is held against the reference filter too. The randomised tests rely on
    // that filter, so it has to agree with these known cases.
    QCOMPARE(referenceRows(filter), rows);
    QCOMPARE(model.criteria.keyWord, filter.keyWord);
    QCOMPARE(model.criteria.source, filter.source);
}

void TestLogFilterModel::context_data()
{
    QTest::addColumn<QString>("hits");  // the records whose message holds the keyword
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("rows");  // source rows shown; admitted ones starred

    QTest::newRow("no context") << "3 7" << 0 << "3* 7*";
    // Row 3 brings in 2 and 4, and row 7 brings in 6 and 8; row 5 is next to neither hit and stays
    // hidden. In the next row the ranges 2 to 4 and 5 to 7 meet, so nothing is left out between
    // them.
    QTest::newRow("one each side, apart") << "3 7" << 1 << "2 3* 4 6 7* 8";
    QTest::newRow("touching contexts join") << "3 6" << 1 << "2 3* 4 5 6* 7";
    // The ranges 1 to 5 and 3 to 7 share rows 3 to 5, which must still appear only once each.
    QTest::newRow("overlapping contexts join") << "3 5" << 2 << "1 2 3* 4 5* 6 7";
    QTest::newRow("admitted inside another's context") << "4 5" << 1 << "3 4* 5* 6";
    QTest::newRow("cut at both ends of the log") << "0 9" << 2 << "0* 1 2 7 8 9*";
    QTest::newRow("context longer than the log") << "5" << 20 << "0 1 2 3 4 5* 6 7 8 9";
    QTest::newRow("nothing admitted") << "" << 3 << "";
    // Ten records are all shown whether the context is 50 or 51, so the rows cannot reveal the
    // bound; the check on criteria.context in the test does.
    QTest::newRow("bounded to fifty") << "5" << 51 << "0 1 2 3 4 5* 6 7 8 9";
}

void TestLogFilterModel::context()
{
    QFETCH(QString, hits);
    QFETCH(int, context);
    QFETCH(QString, rows);

    QVector<LogMessage> records;
    // Without skipping empty parts, an empty string would split into one empty entry, and the
    // count of admitted rows at the end would be compared with 1 instead of 0.
    const QStringList hitRows = hits.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 10; ++i) {
        const bool hit = hitRows.contains(QString::number(i));
        // The records differ only in message and time, and the rising times keep record i in
        // source row i.
        records.append(record(true, 0, 7, quint64(100 + i), hit ? "open" : "close"));
    }
    logModel()->addLogMessages(records);
    LogFilterModel model(nullptr);
    model.setSourceModel(logModel());
    LogFilter f;
    f.keyWord = QStringLiteral("open");
    f.context = context;
    model.filter(f);
    QCOMPARE(model.criteria.context, std::min(context, int(LogFilter::maxContext)));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int source = model.mapToSource(model.index(row, 0)).row();
        const QVariant font = model.index(row, LogModel::MessageColumn).data(Qt::FontRole);
        const bool bold = font.isValid() && font.value<QFont>().bold();
        // With a context in use, bold messages must mark exactly the admitted rows. Without one,
        // every shown row has to be admitted, and the font is not held against it.
        QCOMPARE(model.isAdmitted(source), bold || context == 0);
        QVERIFY(!model.index(row, LogModel::TimeColumn).data(Qt::FontRole).isValid());
        shown << QString::number(source) + (model.isAdmitted(source) ? QStringLiteral("*") : QString());
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), rows);
    // Counts the admitted records only, not the neighbours shown around them.
    QCOMPARE(model.admittedCount(), hitRows.size());
}

void TestLogFilterModel::evaluationOrder_data()
{
    // Judged by the filter set up in evaluationOrder(), which wants source 1, times 100 to 500,
    // type info, "open" without "stream", thread 7 and board CXP-2. The records mend one fault
    // after another: with time 300 in place of 900, for instance, the answer moves from the time
    // to the types.
    QTest::addColumn<LogMessage>("msg");
    QTest::addColumn<LogFilterModel::Criterion>("rejectedBy");

    // Each record fails the criterion named and every later one.
    QTest::newRow("source first") << record(false, 1, 8, 900, "close")
                                  << LogFilterModel::SourceCriterion;
    QTest::newRow("then time") << record(true, 1, 8, 900, "close") << LogFilterModel::TimeCriterion;
    QTest::newRow("then types") << record(true, 1, 8, 300, "close") << LogFilterModel::TypesCriterion;
    QTest::newRow("then keyword") << record(true, 0, 8, 300, "close")
                                  << LogFilterModel::KeyWordCriterion;
    QTest::newRow("then exclusion") << record(true, 0, 8, 300, "open stream")
                                    << LogFilterModel::ExcludeWordCriterion;
    QTest::newRow("then thread numbers") << record(true, 0, 8, 300, "open")
                                         << LogFilterModel::ThreadIdsCriterion;
    QTest::newRow("then devices") << record(true, 0, 7, 300, "open board:GrabA")
                                  << LogFilterModel::DevicesCriterion;
    QTest::newRow("accepted") << record(true, 0, 7, 300, "open board:CXP-2")
                              << LogFilterModel::NoCriterion;
}

void TestLogFilterModel::evaluationOrder()
{
    QFETCH(LogMessage, msg);
    QFETCH(LogFilterModel::Criterion, rejectedBy);

    LogFilter f;
    f.source = 1;
    f.beginTime = 100;
    f.endTime = 500;
    f.types = QStringList{QStringLiteral("info")};
    f.keyWord = QStringLiteral("open");
    f.excludeWord = QStringLiteral("stream");
    f.threadIds = {7};
    f.devices = QStringList{QStringLiteral("CXP-2")};
    LogFilterModel model(nullptr);
    model.setSourceModel(logModel());
    // The log is empty here, so the pass has no rows to test; the call is needed to put the
    // criteria in force before a message is judged on its own.
    model.filter(f);
    QCOMPARE(model.rejectingCriterion(msg), rejectedBy);
}

void TestLogFilterModel::passRunsOffTheGuiThread()
{
    LogGenerator generator(3);
    logModel()->addLogMessages(generator.batch(500));
    RecordingFilterModel model(nullptr);
    model.setSourceModel(logModel());
    LogFilter f;
    f.types = QStringList{QStringLiteral("info")};

    // The caller keeps serving events while the pass runs.
    bool served = false;
    // A queued call is delivered only when this thread processes events. Nothing between here and
    // the check does so except filter(), so the flag proves that filter() served events before it
    // returned.
    QMetaObject::invokeMethod(this, [&] { served = true; }, Qt::QueuedConnection);
    model.filter(f);
    QVERIFY(served);

    // Every row was tested once, and not on this thread.
    const QList<QThread*> pass = model.testedOn();
    // Recording began with the model itself, so this count also shows that attaching the source
    // tested no row beforehand.
    QCOMPARE(pass.size(), 500);
    QVERIFY(!pass.contains(QThread::currentThread()));
    // Two empty strings would compare equal below, so make sure that some rows passed.
    QVERIFY(model.rowCount() > 0);
    QCOMPARE(sourceRows(model), referenceRows(f));
    // Asking for rows afterwards tests nothing again.
    QCOMPARE(model.testedOn().size(), 500);

    // Rows that arrive later are tested here, as they are inserted.
    logModel()->addLogMessages(generator.batch(10));
    const QList<QThread*> all = model.testedOn();
    QCOMPARE(all.size(), 510);
    QCOMPARE(all.mid(500), QList<QThread*>() << QThread::currentThread() << QThread::currentThread()
                               << QThread::currentThread() << QThread::currentThread()
                               << QThread::currentThread() << QThread::currentThread()
                               << QThread::currentThread() << QThread::currentThread()
                               << QThread::currentThread() << QThread::currentThread());
    QCOMPARE(sourceRows(model), referenceRows(f));
}

void TestLogFilterModel::passWaitsForWriters()
{
    logModel()->addLogMessages(fixture());
    RecordingFilterModel model(nullptr);
    model.setSourceModel(logModel());

    // A writer holds the lock when the pass starts: nothing may be tested
    // until it lets go, and the caller's event loop keeps running meanwhile.
    logLock()->lockForWrite();
    // Starts at -1 so that a timer that never fired cannot be mistaken for a count of 0.
    int testedWhileLocked = -1;
    // The delay gives the pass time to start and run into the lock before the tested rows are
    // counted.
    QTimer::singleShot(50, this, [&] {
        testedWhileLocked = model.testedOn().size();
        logLock()->unlock();
    });
    model.filter(LogFilter());
    QCOMPARE(testedWhileLocked, 0);
    QCOMPARE(model.rowCount(), 6);
}

void TestLogFilterModel::filterAgain()
{
    // New criteria replace the old ones entirely.
    logModel()->addLogMessages(fixture());
    LogFilterModel model(nullptr);
    model.setSourceModel(logModel());
    LogFilter first;
    first.source = 1;
    first.keyWord = QStringLiteral("open");
    model.filter(first);
    QCOMPARE(sourceRows(model), QStringLiteral("0 2"));
    LogFilter second;
    second.types = QStringList{QStringLiteral("info")};
    model.filter(second);
    // Row 3 comes from the other source and lacks the keyword, so it can appear only if both
    // former criteria are gone.
    QCOMPARE(sourceRows(model), QStringLiteral("0 3 4"));
    QCOMPARE(inForce(model), QStringLiteral("types"));
    model.filter(LogFilter());
    QCOMPARE(sourceRows(model), QStringLiteral("0 1 2 3 4 5"));
}

void TestLogFilterModel::liveInsertionAndClear()
{
    logModel()->addLogMessages({record(true, 0, 1, 10, "a"), record(true, 2, 1, 20, "b"),
                                record(true, 0, 1, 30, "c")});
    LogFilterModel errors(nullptr);
    errors.setSourceModel(logModel());
    LogFilter f;
    f.types = QStringList{QStringLiteral("error")};
    errors.filter(f);
    LogFilterModel range(nullptr);
    range.setSourceModel(logModel());
    LogFilter r;
    r.beginTime = 20;
    r.endTime = 50;
    range.filter(r);
    // The testers and the announcement recorder are attached after filter(), so they watch the
    // live changes and not the first pass.
    QAbstractItemModelTester errorsTester(&errors);
    QAbstractItemModelTester rangeTester(&range);
    ModelAnnouncements seen(&errors);
    QCOMPARE(sourceRows(errors), QStringLiteral("1"));

    // Each message is a single letter, so a model's rows can be read off as one word.
    const auto messages = [](const QAbstractItemModel& model) {
        QString text;
        for (int row = 0; row < model.rowCount(); ++row)
            text += model.index(row, LogModel::MessageColumn).data().toString();
        return text;
    };

    // Appended after the last record.
    logModel()->addLogMessages({record(true, 2, 1, 40, "d"), record(true, 0, 1, 50, "e"),
                                record(true, 2, 1, 60, "f")});
    QCOMPARE(messages(errors), QStringLiteral("bdf"));
    // Source rows 3 and 5, "d" and "f", are separated by the rejected "e", yet they are neighbours
    // in the proxy and are announced as one run.
    QCOMPARE(seen.take(), QStringList{QStringLiteral("inserted 1-2")});

    // Merged into the middle: each record goes in at its place, and only the
    // accepted one reaches the proxy.
    logModel()->addLogMessages({record(true, 2, 1, 25, "g"), record(true, 0, 1, 35, "h")});
    // By time, "g" at 25 falls between "b" at 20 and "c" at 30, and "h" at 35 falls between "c"
    // and "d" at 40.
    QCOMPARE(messages(*logModel()), QStringLiteral("abgchdef"));
    QCOMPARE(messages(errors), QStringLiteral("bgdf"));
    QCOMPARE(seen.take(), QStringList{QStringLiteral("inserted 1-1")});
    // The time bounds stay those of the filter.
    QCOMPARE(messages(range), QStringLiteral("bgchde"));

    logModel()->clear();
    QCOMPARE(errors.rowCount(), 0);
    QCOMPARE(range.rowCount(), 0);
    // The four rows "bgdf" have to leave as one announced removal.
    QCOMPARE(seen.take(), QStringList{QStringLiteral("removed 0-3")});

    // A model emptied by a clear fills again with the same criteria.
    logModel()->addLogMessages({record(false, 2, 1, 5, "x"), record(false, 1, 1, 6, "y")});
    QCOMPARE(messages(errors), QStringLiteral("x"));
}

void TestLogFilterModel::agreesWithReference()
{
    // Enough records for the pass to be shared between threads.
    LogGenerator camera(11, true);
    LogGenerator board(12, false);
    // Even rounds add camera records and odd ones board records: five and four batches, 9000
    // records in all, so both sources are present.
    for (int i = 0; i < 9; ++i)
        logModel()->addLogMessages(i % 2 ? board.batch(1000) : camera.batch(1000));
    // A reference into the log model, not a copy. It can be used in the rounds below because no
    // record is added after this point.
    const QVector<LogMessage>& logs = logModel()->messages();
    const QList<int> threads = logModel()->threadIds();
    const QStringList boards = logModel()->boardNames();

    QRandomGenerator rng(2024);
    // Picks between one and the given number of entries from a list that must not be empty. The
    // same entry may be picked twice, so criteria with duplicates are tried as well. The decay
    // strips the reference and const from the argument's type, which leaves a list that can be
    // filled.
    const auto pickSome = [&rng](const auto& from, int most) {
        std::decay_t<decltype(from)> some;
        for (int i = 0, n = 1 + rng.bounded(most); i < n; ++i)
            some.append(from.at(rng.bounded(from.size())));
        return some;
    };
    // These serve as plain text or as patterns depending on the flags drawn, so "(" is an ordinary
    // character in some rounds and an invalid pattern in others.
    const QStringList keyWords = {
        QStringLiteral("open"), QStringLiteral("FAIL"), QStringLiteral("cam"),
        QStringLiteral("open.*fail"), QStringLiteral("("), QStringLiteral("timed out"),
        QStringLiteral("board:CXP"), QString::fromUtf8("采集失败"), QStringLiteral("gain|event"),
        QStringLiteral("\\d{5} "),
    };
    const QStringList typeChoices = {QStringLiteral("info"), QStringLiteral("warning"),
                                     QStringLiteral("error"), QStringLiteral("Error")};
    for (int round = 0; round < 40; ++round) {
        LogFilter f;
        // The value -1 stands twice, so it is drawn in about two rounds out of five.
        const int sources[] = {-1, -1, 0, 1, 2};
        f.source = sources[rng.bounded(5)];
        if (rng.bounded(3) == 0) {
            // The two bounds are drawn independently, so the end may come before the beginning. In
            // about a quarter of these rounds the end is 0, which leaves the range half set.
            f.beginTime = logs.at(rng.bounded(logs.size())).timeCode;
            f.endTime = rng.bounded(4) ? logs.at(rng.bounded(logs.size())).timeCode : 0;
        }
        if (rng.bounded(3) == 0)
            f.types = pickSome(typeChoices, 3);
        if (rng.bounded(2) == 0) {
            f.keyWord = keyWords.at(rng.bounded(keyWords.size()));
            // A number from 0 to 7 gives every combination of the three lowest flag bits.
            f.flags = LogMatchFlags(rng.bounded(8));
        }
        if (rng.bounded(2) == 0) {
            f.excludeWord = keyWords.at(rng.bounded(keyWords.size()));
            f.excludeFlags = LogMatchFlags(rng.bounded(8));
        }
        // Adds 0, -1 and 12345 to the numbers found in the log, so that values the log may not
        // hold are tried too.
        if (rng.bounded(3) == 0)
            f.threadIds = pickSome(threads + QList<int>{0, -1, 12345}, 5);
        if (rng.bounded(3) == 0)
            f.devices = pickSome(boards + QStringList{QStringLiteral("Grab"), QString()}, 4);

        LogFilterModel model(nullptr);
        model.setSourceModel(logModel());
        model.filter(f);
        QCOMPARE(sourceRows(model), referenceRows(f));
    }
}

void TestLogFilterModel::followsEveryChangeOfTheSource_data()
{
    QTest::addColumn<int>("context");
    QTest::newRow("admitted rows alone") << 0;
    QTest::newRow("one row of context") << 1;
    QTest::newRow("three rows of context") << 3;
}

void TestLogFilterModel::followsEveryChangeOfTheSource()
{
    QFETCH(int, context);
    NumberModel numbers;
    NumberFilterModel model(nullptr);
    model.setSourceModel(&numbers);
    // Only the context matters here, as NumberFilterModel replaces the test of the other criteria.
    LogFilter withContext;
    withContext.context = context;
    model.filter(withContext);
    // Declared before the tester so that the handler is in place for the tester's first checks.
    // Locals are destroyed in reverse order, so it also stays in place until the tester is gone.
    TesterComplaints complaints;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QRandomGenerator rng(23);
    // Returns at least one number, as NumberModel's methods need, each from 0 to 999.
    const auto run = [&rng](int most) {
        QVector<int> values;
        for (int i = 0, n = 1 + rng.bounded(most); i < n; ++i)
            values.append(rng.bounded(1000));
        return values;
    };
    // What the proxy shows, read through it, and what a plain filter of the
    // source gives; with a context, the admitted numbers are negated.
    const auto shown = [&model, context] {
        QVector<int> values;
        for (int row = 0; row < model.rowCount(); ++row) {
            const int value = model.index(row, 0).data().toInt();
            const QModelIndex source = model.mapToSource(model.index(row, 0));
            const bool admitted = context > 0 && model.isAdmitted(source.row());
            // The sign tells admitted rows from context rows. Zero is a multiple of three and
            // never admitted, so no number is lost by negating it.
            values.append(admitted ? -value : value);
            // A row that does not map back to itself adds an extra entry, which makes the list too
            // long to match.
            if (model.mapFromSource(source) != model.index(row, 0))
                values.append(-1);
        }
        return values;
    };
    // Works the answer out afresh from the source: a number is shown if some number within the
    // context around it is no multiple of three. For 3 6 4 9 and a context of 1, 4 is admitted and
    // brings in both neighbours, while the 3 is too far away, which gives 6 -4 9.
    const auto expected = [&numbers, context] {
        QVector<int> values;
        const QVector<int>& all = numbers.numbers;
        for (int i = 0; i < all.size(); ++i) {
            const bool admitted = all.at(i) % 3 != 0;
            bool near = false;
            // The window is cut at both ends of the list, so rows near the edges have fewer
            // neighbours.
            for (int j = std::max(0, i - context); j <= std::min(all.size() - 1, i + context); ++j)
                near = near || all.at(j) % 3 != 0;
            if (near)
                values.append(admitted && context > 0 ? -all.at(i) : all.at(i));
        }
        return values;
    };
    numbers.resetTo(run(50));
    for (int step = 0; step < 3000; ++step) {
        const int size = numbers.numbers.size();
        const int choice = rng.bounded(100);
        QString what;
        // Half of the steps insert, and so does any step on a list of fewer than two numbers; the
        // other branches therefore always have a row to draw. A choice divisible by five allows
        // runs of up to 40 instead of 4.
        if (choice < 50 || size < 2) {
            const int row = rng.bounded(size + 1);
            numbers.insertRun(row, run(choice % 5 == 0 ? 40 : 4));
            what = QStringLiteral("insert at %1").arg(row);
        } else if (choice < 80) {
            const int row = rng.bounded(size);
            // Gives a count from 1 to 8 that never reaches past the end, because it is also
            // limited to the rows left from the chosen one.
            const int count = 1 + rng.bounded(std::min(size - row, 8));
            numbers.removeRun(row, count);
            what = QStringLiteral("remove %1 at %2").arg(count).arg(row);
        } else if (choice < 90) {
            const int row = rng.bounded(size);
            numbers.changeRun(row, run(std::min(size - row, 5)));
            what = QStringLiteral("change at %1").arg(row);
        } else if (choice < 95) {
            const int row = rng.bounded(size);
            const int count = 1 + rng.bounded(std::min(size - row, 4));
            // The destination may fall inside the run. Then moveRun() changes nothing, and the
            // proxy must be found unchanged too.
            const int to = rng.bounded(size + 1);
            numbers.moveRun(row, count, to);
            what = QStringLiteral("move %1 at %2 to %3").arg(count).arg(row).arg(to);
        } else if (choice < 98) {
            numbers.sortDescending();
            what = QStringLiteral("layout");
        } else {
            numbers.resetTo(run(60));
            what = QStringLiteral("reset");
        }
        // Asked for after each step, so that the failure text can name the step that caused it.
        const QString complained = complaints.take();
        if (!complained.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, complained)));
        if (shown() != expected())
            QFAIL(qPrintable(QStringLiteral("step %1 (%2): shows the wrong rows").arg(step).arg(what)));
        // Kept small enough for the tester's walks.
        if (numbers.numbers.size() > 300)
            numbers.removeRun(0, 150);
    }
    QVERIFY(model.rowCount() > 0);
}

void TestLogFilterModel::lateBatchesAgreeWithReference()
{
    // Batches of the log model that land before, among and after the rows
    // held, into proxies whose criteria admit some records and not others.
    LogGenerator generator(31);
    QVector<LogMessage> pool = generator.batch(4000);
    QRandomGenerator rng(2323);
    quint64 time = 1000000;
    // The time is advanced first and then stored, so the records run from 1000010 in steps of 10.
    // The gaps leave room for late records between two others.
    for (LogMessage& msg : pool)
        msg.timeCode = time += 10;
    // Only the first 100 go in before the proxies exist; the rest arrive as live batches.
    logModel()->addLogMessages(pool.mid(0, 100));

    LogFilter keyWord;
    keyWord.keyWord = QStringLiteral("fail");
    LogFilter types;
    types.types = QStringList{QStringLiteral("info"), QStringLiteral("error")};
    types.source = 1;
    // One filter for text, one for type and source together, and one that admits everything, so
    // that the same batches are followed by a sparse, a denser and a full proxy.
    const QVector<LogFilter> filters = {keyWord, types, LogFilter()};
    // Each proxy is filtered once and then kept through all the rounds, so a mistake made in one
    // batch carries over into the later comparisons.
    std::vector<std::unique_ptr<LogFilterModel>> models;
    TesterComplaints complaints;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    for (const LogFilter& f : filters) {
        models.emplace_back(new LogFilterModel(nullptr));
        models.back()->setSourceModel(logModel());
        models.back()->filter(f);
        testers.emplace_back(new QAbstractItemModelTester(
            models.back().get(), QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    int next = 100;
    for (int round = 0; round < 120 && next < pool.size(); ++round) {
        const QVector<LogMessage>& held = logModel()->messages();
        // A copy of part of the pool, so changing the times below leaves the pool as it was.
        QVector<LogMessage> batch = pool.mid(next, 1 + rng.bounded(30));
        next += batch.size();
        for (LogMessage& msg : batch) {
            // Older than every row, among them (equal times too), or newer.
            switch (rng.bounded(4)) {
            case 0:
                // From 1 to 50 before the oldest record held. Over 120 rounds that takes off 6000
                // at most, far less than the starting time, so the unsigned value cannot wrap.
                msg.timeCode = held.constFirst().timeCode - 1 - rng.bounded(50);
                break;
            case 1:
            case 2:
                // Adds 0 or 1 to the time of a held record, so the new one either shares its time
                // or comes just after it.
                msg.timeCode = held.at(rng.bounded(held.size())).timeCode + rng.bounded(2);
                break;
            // Keeps the time from the pool, which is later than that of any record held.
            default:
                break;
            }
        }
        logModel()->addLogMessages(batch);
        const QString complained = complaints.take();
        if (!complained.isEmpty())
            QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(complained)));
        for (int i = 0; i < filters.size(); ++i) {
            if (sourceRows(*models[size_t(i)]) != referenceRows(filters.at(i)))
                QFAIL(qPrintable(QStringLiteral("round %1, filter %2: wrong rows").arg(round).arg(i)));
        }
        // Small enough for the testers' walks; the clear starts them afresh.
        if (logModel()->rowCount() > 200) {
            // The same proxies go on with the same criteria after the clear. Twenty records are
            // put back at once because the next round draws times from the records held and needs
            // at least one.
            logModel()->clear();
            logModel()->addLogMessages(pool.mid(next, 20));
            next += 20;
        }
    }
    // The last proxy admits every record, so an empty one would mean that the rounds had compared
    // nothing.
    QVERIFY(models.back()->rowCount() > 0);
}

void TestLogFilterModel::timeSpansOfTheShownRows_data()
{
    QTest::addColumn<QString>("held");  // timedRecords; the table shows the errors
    QTest::addColumn<int>("base");      // the held record made the time base, or -1
    QTest::addColumn<QString>("late");  // a batch that comes afterwards
    QTest::addColumn<QStringList>("intervals");
    QTest::addColumn<QStringList>("relative");

    // Each entry is a letter and a time, where 1000 comes out as one second. Only the "e" records
    // are shown: the last is 2.5 seconds after the hidden i1500 but 3 seconds after e1000, and the
    // expected interval is 3. The first shown row has no row before it and so no interval, and
    // without a time base the relative texts are empty.
    const QString held = QStringLiteral("i0 e1000 i1500 e4000");
    QTest::newRow("from the shown row before, not the record before")
        << held << -1 << QString() << QStringList{"", "+3.000000"} << QStringList{"", ""};
    QTest::newRow("a hidden record put in between changes nothing")
        << held << -1 << "i2000" << QStringList{"", "+3.000000"} << QStringList{"", ""};
    // The late e2500 splits the interval of 3 seconds into two of 1.5, so the row after it needs a
    // new text although its own record did not change.
    QTest::newRow("a late error put in between")
        << held << 0 << "e2500 i5000" << QStringList{"", "+1.500000", "+1.500000"}
        << QStringList{"+1.000000", "+2.500000", "+4.000000"};
    // The base is a record the table does not show.
    QTest::newRow("live, from a hidden base")
        << held << 2 << "e9000" << QStringList{"", "+3.000000", "+5.000000"}
        << QStringList{"-0.500000", "+2.500000", "+7.500000"};
    // The base is the first record, e5000, and it is shown itself, with a span of zero. The later
    // row lies 4 seconds before it, so both of its spans are negative.
    QTest::newRow("shown rows out of time order")
        << "e5000 i0 e1000" << 0 << QString() << QStringList{"", "-4.000000"}
        << QStringList{"+0.000000", "-4.000000"};
}

void TestLogFilterModel::timeSpansOfTheShownRows()
{
    QFETCH(QString, held);
    QFETCH(int, base);
    QFETCH(QString, late);
    QFETCH(QStringList, intervals);
    QFETCH(QStringList, relative);

    // Kept so that the base can be chosen by its place in the text, whether or not the proxy shows
    // that record.
    const QVector<LogMessage> heldRecords = timedRecords(held);
    logModel()->addLogMessages(heldRecords);
    LogFilterModel errors(nullptr);
    errors.setSourceModel(logModel());
    LogFilter filter;
    filter.types = QStringList{QStringLiteral("error")};
    errors.filter(filter);
    QAbstractItemModelTester tester(&errors);
    ModelAnnouncements announced(&errors);
    QStringList changed;
    connect(&errors, &LogFilterModel::dataChanged, this,
            [&changed](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                changed << QStringLiteral("%1,%2-%3,%4")
                               .arg(topLeft.row())
                               .arg(topLeft.column())
                               .arg(bottomRight.row())
                               .arg(bottomRight.column());
            });

    if (base >= 0) {
        // One signal is expected for all shown rows, limited to column 8: with two errors shown it
        // reads "0,8-1,8".
        logModel()->setTimeBase(heldRecords.at(base));
        // Every shown row's relative time changed; no row came or went.
        QCOMPARE(changed, QStringList{QStringLiteral("0,8-%1,8").arg(errors.rowCount() - 1)});
        QCOMPARE(announced.take(), QStringList{});
    }
    logModel()->addLogMessages(timedRecords(late));

    const auto texts = [&errors](int column) {
        QStringList out;
        for (int row = 0; row < errors.rowCount(); ++row)
            out << errors.index(row, column).data().toString();
        return out;
    };
    // Read after the late batch, so these texts cover rows whose neighbours changed once they were
    // already shown.
    QCOMPARE(texts(LogModel::IntervalColumn), intervals);
    QCOMPARE(texts(LogModel::RelativeColumn), relative);
    // The base was set on the shared log model, so it is taken off again for the runs that follow.
    logModel()->clearTimeBase();
}

// Runs the tests under a QCoreApplication, so no display is needed while queued calls and timers
// still work. The include below brings in the meta-object code that Q_OBJECT needs for a class
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLogFilterModel)
#include "tst_logfiltermodel.moc"
