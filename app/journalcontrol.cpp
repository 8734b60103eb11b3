/*
 * Runs the session journal for the window: it restores the stored setting and size limit, starts
 * and stops the writer, and turns the writer's reports into status messages and keepingChanged().
 * The constructor and the menu toggle both go through apply(), while failures and recoveries come
 * back as onStopped() and onResumed(). These paths share the flag `failing`, which
 * keepsLiveRecords() weighs together with the writer's own state. The size limit lives in the
 * writer and, as a copy, in an atomic that the archive callback reads. Sessions without a clean
 * end are looked up on a worker thread, and the question about them is asked on the GUI thread.
 */
#include "journalcontrol.h"

#include "appsettings.h"
#include "journalfolder.h"
#include "journalwriter.h"
#include "logmodel.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFutureWatcher>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

namespace {

// What the worker of offerRecovery() hands back: the files of every session it got, in one list,
// and the sum of their records.
struct Found
{
    QStringList files;
    qint64 records = 0;
};

}  // namespace

JournalControl::JournalControl(QMainWindow* window, LogModel* model, const QString& folder,
                               const QString& archiveFolder)
    : QObject(window), window(window), model(model),
      bound(std::make_shared<std::atomic<qint64>>(JournalWriter::defaultMaxBytes))
{
    journal = new JournalWriter(folder.isEmpty() ? defaultFolder() : folder, this);
    journal->setArchiveFolder(archiveFolder);
    if (!archiveFolder.isEmpty()) {
        const QString journalFolder = journal->folder();
        // Captures copies and the shared pointer, never `this`: the callback may run on an
        // archive's thread and must not touch the control or the writer.
        model->setArchiveRoom([journalFolder, archiveFolder, bound = bound](
                                  qint64 bytesAhead, const QStringList& files) {
            // The bytes about to be written are taken off the limit: with a limit of 2048 MB and
            // 10 MB ahead, the folders are pruned to 2038 MB. More bytes ahead than the limit give
            // 0, not a negative size.
            JournalFolder(journalFolder, archiveFolder)
                .prune(std::max<qint64>(0, bound->load() - bytesAhead), QString(), files);
        });
    }
    connect(journal, &JournalWriter::stopped, this, &JournalControl::onStopped);
    connect(journal, &JournalWriter::resumed, this, &JournalControl::onResumed);

    openFolder = new QAction(tr("打开会话日志文件夹"), window);
    openFolder->setObjectName(QStringLiteral("action_openJournal"));
    openFolder->setToolTip(tr("打开实时日志的会话日志所在的文件夹"));
    connect(openFolder, &QAction::triggered, this, &JournalControl::openJournalFolder);

    sizeLimit = new QAction(tr("会话日志大小上限…"), window);
    sizeLimit->setObjectName(QStringLiteral("actionJournalSize"));
    sizeLimit->setToolTip(tr("会话日志最多占用的磁盘空间，超出时先删除最早的会话"));
    connect(sizeLimit, &QAction::triggered, this, &JournalControl::askSize);

    journalOn = new QAction(tr("记录会话日志"), window);
    journalOn->setObjectName(QStringLiteral("actionSessionJournal"));
    journalOn->setToolTip(tr("把收到的每条实时日志随即写入磁盘上的会话日志"));
    journalOn->setCheckable(true);
    const auto settings = openAppSettings();
    // Set before toggled is connected, so that restoring the setting neither stores it again nor
    // starts the journal early.
    journalOn->setChecked(settings->value(settingsKey(), true).toBool());
    // A missing entry gives the default, and so does text that is no number (toInt() yields 0), a
    // zero or a negative value. The widening comes before the shift because 2048 << 20 is
    // 2147483648, one more than an int holds.
    const int megabytes = settings->value(sizeSettingsKey(), defaultMegabytes).toInt();
    setMaxBytes(qint64(megabytes > 0 ? megabytes : defaultMegabytes) << 20);
    connect(journalOn, &QAction::toggled, this, [this](bool on) {
        openAppSettings()->setValue(settingsKey(), on);
        apply(on);
    });
    // Called by hand, as no signal was connected when the box was set; the size limit is already
    // in place by now.
    apply(journalOn->isChecked());
}

JournalControl::~JournalControl()
{
    // The clean end of the session: the next start finds nothing to offer.
    journal->stop();
}

QString JournalControl::unsavedNote() const
{
    return keepsLiveRecords() ? tr("无论是否保存，这些日志都保留在会话日志中。") : QString();
}

void JournalControl::placeActions(QMenu* fileMenu, QAction* fileAfter, QMenu* settingsMenu,
                                  QAction* settingsAfter)
{
    // The action to insert before. When `after` is the last one, value() is out of range and gives
    // null, which makes insertAction() append; when it is not in the menu, indexOf() is -1 and the
    // first action is returned.
    const auto next = [](QMenu* menu, QAction* after) {
        const QList<QAction*> actions = menu->actions();
        return actions.value(actions.indexOf(after) + 1);
    };
    fileMenu->insertAction(next(fileMenu, fileAfter), openFolder);
    // Looked up once for both insertions, so they end up in the order journalOn, sizeLimit; a
    // second lookup would find journalOn and reverse them.
    QAction* before = next(settingsMenu, settingsAfter);
    settingsMenu->insertAction(before, journalOn);
    settingsMenu->insertAction(before, sizeLimit);
}

QString JournalControl::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("journal"));
}

QString JournalControl::settingsKey()
{
    return QStringLiteral("SessionJournal");
}

QString JournalControl::sizeSettingsKey()
{
    return QStringLiteral("SessionJournalMaxMB");
}

bool JournalControl::keepsLiveRecords() const
{
    return journal->isRunning() && !failing;
}

QString JournalControl::keepingFolder() const
{
    return keepsLiveRecords() ? journal->folder() : QString();
}

// A failed start takes the same way as a failure while writing. The setting stays checked and
// stored, so the next program start tries again.
void JournalControl::apply(bool on)
{
    if (!on) {
        journal->stop();
        failing = false;
        emit keepingChanged(QString());
        return;
    }
    QString error;
    if (!journal->start(error)) {
        onStopped(error);
        return;
    }
    failing = false;
    emit keepingChanged(journal->folder());
}

void JournalControl::askSize()
{
    bool ok = false;
    const int current = int(journal->maxBytes() >> 20);
    // From 64 MB up to 1 << 22 = 4194304 MB (4 TB), in steps of 64.
    const int megabytes = QInputDialog::getInt(
        window, tr("会话日志大小上限"), tr("所有会话日志合计最多占用（MB）："), current, 64,
        1 << 22, 64, &ok);
    if (!ok)
        return;
    openAppSettings()->setValue(sizeSettingsKey(), megabytes);
    setMaxBytes(qint64(megabytes) << 20);
}

void JournalControl::setMaxBytes(qint64 bytes)
{
    journal->setMaxBytes(bytes);
    // Read back from the writer rather than taken from `bytes`, so that the archives go by the
    // limit the writer really holds.
    bound->store(journal->maxBytes());
}

void JournalControl::onStopped(const QString& reason)
{
    // Set before the signal, so that a receiver asking keepsLiveRecords() already gets the new
    // answer.
    failing = true;
    window->statusBar()->showMessage(tr("会话日志已停止写入：%1").arg(reason));
    emit keepingChanged(QString());
}

void JournalControl::onResumed(const QString& file)
{
    // The journal may have been switched off in the meantime; announcing it as resumed would then
    // be wrong.
    if (!journal->isRunning())
        return;
    failing = false;
    window->statusBar()->showMessage(
        tr("会话日志已恢复写入：%1").arg(QDir::toNativeSeparators(file)));
    emit keepingChanged(journal->folder());
}

void JournalControl::openJournalFolder()
{
    const QString path = journal->folder();
    QString error;
    JournalFolder(path).ensure(error);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        window->statusBar()->showMessage(
            tr("无法打开会话日志文件夹：%1").arg(QDir::toNativeSeparators(path)));
}

void JournalControl::offerRecovery(FileOpener open)
{
    const QString folder = journal->folder();
    // Both values are read here, on the GUI thread, and copied into the worker, which therefore
    // never touches the writer. The stem names the running session, to tell it from the earlier
    // ones.
    const QString own = journal->sessionStem();
    auto* watcher = new QFutureWatcher<Found>(this);
    // Connected before setFuture(), so that a search that ends at once is still reported. The
    // watcher is a child of the control: if the control goes first, no question is asked.
    connect(watcher, &QFutureWatcher<Found>::finished, this, [this, watcher, open] {
        const Found found = watcher->result();
        watcher->deleteLater();
        if (!found.files.isEmpty())
            askToOpen(found.files, found.records, open);
    });
    // Counting the records reads the files: a journal may be large.
    watcher->setFuture(QtConcurrent::run([folder, own] {
        Found found;
        for (const JournalFolder::Unclean& session : JournalFolder(folder).claimUnclean(own)) {
            found.files += session.files;
            found.records += session.records;
        }
        return found;
    }));
}

void JournalControl::askToOpen(const QStringList& files, qint64 records, const FileOpener& open)
{
    QMessageBox box(QMessageBox::Question, tr("提示"),
                    tr("上次会话未正常结束，是否打开其记录的 %1 条日志？").arg(records),
                    QMessageBox::Open | QMessageBox::Cancel, window);
    box.setObjectName(QStringLiteral("journalRecoveryBox"));
    box.button(QMessageBox::Open)->setText(tr("打开"));
    box.button(QMessageBox::Cancel)->setText(tr("不打开"));
    box.setDefaultButton(QMessageBox::Open);
    // Escape and closing the box count as Cancel.
    if (box.exec() != QMessageBox::Open)
        return;
    if (open)
        open(files);
}
