#include "filesession.h"

#include "appsettings.h"
#include "archivereader.h"
#include "fileencoding.h"
#include "logmodel.h"
#include "recentfiles.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// The local .txt files that a drag carries; otherwise an empty list and the
// reason in refusal.
QStringList droppedLogFiles(const QMimeData* data, QString& refusal)
{
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty()) {
        refusal = FileSession::tr("只能拖入本地的日志文件（.txt）");
        return QStringList();
    }
    QStringList files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            refusal = FileSession::tr("只能拖入本地的日志文件（.txt）");
            return QStringList();
        }
        const QFileInfo file(url.toLocalFile());
        const bool log = file.suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0 ||
                         ArchiveReader::handles(file.fileName());
        if (file.isDir() || !log) {
            refusal = FileSession::tr("只能打开 .txt 日志文件或其压缩包：%1")
                          .arg(QDir::toNativeSeparators(file.filePath()));
            return QStringList();
        }
        files.append(file.filePath());
    }
    return files;
}

QStringList nativeNames(const QStringList& names)
{
    QStringList native;
    for (const QString& name : names)
        native.append(QDir::toNativeSeparators(name));
    return native;
}

// What became of the members of archives that did not come out whole.
QString archiveNoteText(const QVector<ArchiveReader::Note>& notes)
{
    QStringList texts;
    for (const ArchiveReader::Note& note : notes) {
        const QString name = QDir::toNativeSeparators(note.name);
        switch (note.fate) {
        case ArchiveReader::Fate::Damaged:
            texts.append(FileSession::tr("%1 已损坏，只读取了损坏之前的 %2 字节（%3）")
                             .arg(name)
                             .arg(note.keptBytes)
                             .arg(note.reason));
            break;
        case ArchiveReader::Fate::Encrypted:
            texts.append(FileSession::tr("%1 已加密，未读取").arg(name));
            break;
        case ArchiveReader::Fate::TooLarge:
        case ArchiveReader::Fate::TooCompressed:
            texts.append(FileSession::tr("%1 解压后过大，可能是恶意文件，未读取").arg(name));
            break;
        case ArchiveReader::Fate::Whole:
            break;
        }
    }
    return texts.join(QStringLiteral("；"));
}

}  // namespace

FileSession::FileSession(QMainWindow* window, LogModel* model)
    : QObject(window), window(window), model(model), encodingNote(window)
{
    reopenEncoding = new QAction(tr("以其他编码重新打开"), window);
    reopenEncoding->setObjectName(QStringLiteral("action_reopenEncoding"));
    reopenEncoding->setEnabled(false);
    connect(reopenEncoding, &QAction::triggered, this, &FileSession::reopenInEncoding);

    recent = new QMenu(tr("最近打开"), window);
    recent->setObjectName(QStringLiteral("menu_recent"));
    clearRecent = new QAction(tr("清除列表"), window);
    clearRecent->setObjectName(QStringLiteral("action_clearRecent"));
    connect(clearRecent, &QAction::triggered, this, &FileSession::clearRecentFiles);
    // Another running viewer may have changed the list meanwhile.
    connect(recent, &QMenu::aboutToShow, this, &FileSession::refreshRecentMenu);
    refreshRecentMenu();
    // The encoding named is that of the records shown: gone with them (a new
    // load, live records, a clear), named again by the load that brings others.
    connect(model, &LogModel::logCleared, this, [this] {
        encodingNote.withdraw();
        emit encodingShown(QString());
    });
}

void FileSession::setConnectedCheck(std::function<bool()> check)
{
    connected = std::move(check);
}

void FileSession::setClearGuard(Guard guard)
{
    clearGuard = std::move(guard);
}

bool FileSession::refuseWhileConnected()
{
    // Live records and a file's records would mix in one table.
    if (connected && connected()) {
        QMessageBox::warning(window, tr("提示"),
                             tr("请断开与日志模块的连接后再打开日志文件，以避免日志混乱"),
                             QMessageBox::Ok);
        return true;
    }
    return false;
}

void FileSession::open()
{
    if (refuseWhileConnected())
        return;
    const QString lastOpen = openAppSettings()->value(QStringLiteral("LastOpen")).toString();
    // Several files chosen together become one table, merged by time.
    const QStringList fileNames = QFileDialog::getOpenFileNames(
        window, tr("打开日志"), lastOpen,
        (QStringList(QStringLiteral("*.txt")) + ArchiveReader::namePatterns()).join(QLatin1Char(' ')));
    if (fileNames.isEmpty())
        return;
    load(fileNames);
}

bool FileSession::load(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return false;
    if (refuseWhileConnected())
        return false;
    // A load is running: its records and the next file's would mix.
    if (loading) {
        window->statusBar()->showMessage(tr("正在加载日志文件，请在加载完成后再打开"));
        return false;
    }
    if (clearGuard && !clearGuard())
        return false;
    // A name that is no file (a missing file from the command line, a
    // folder) loads nothing and ends in the completion box. Only a load that
    // gives records enters the recent files (endLoad).
    const QFileInfo file(fileNames.constFirst());
    if (file.isFile())
        openAppSettings()->setValue(QStringLiteral("LastOpen"), file.absoluteFilePath());

    model->clear();
    shown = fileNames;
    emit encodingShown(QString());
    emit shownFilesChanged();
    loading = true;
    emit loadingChanged(true);

    // The window owns the loader threads.
    auto* loader = new LoadFileThread(window);
    loader->fileName = fileNames.constFirst();
    loader->mergedFileNames = fileNames.mid(1);
    loader->encoding = std::exchange(nextEncoding, nullptr);
    toReopen = fileNames;
    emit loadStarted(loader);
    loader->start();
    return true;
}

void FileSession::forgetShownFiles()
{
    shown.clear();
    emit shownFilesChanged();
}

void FileSession::reopenInEncoding()
{
    const QList<QTextCodec*> codecs = FileEncoding::choices(QTextCodec::codecForLocale());
    QStringList names;
    for (int i = 0; i < codecs.size(); ++i) {
        const QString name = QString::fromLatin1(codecs.at(i)->name());
        // The last entry is the system's.
        names.append(i + 1 < codecs.size() ? name : tr("系统编码（%1）").arg(name));
    }
    // The user's last pick, else the encoding the file is read in now.
    const QString current = pickedEncoding.isEmpty() ? loadedEncoding : pickedEncoding;
    int selected = 0;
    for (int i = 0; i < codecs.size(); ++i) {
        if (QString::fromLatin1(codecs.at(i)->name()) == current) {
            selected = i;
            break;
        }
    }
    bool ok = false;
    const QString picked = QInputDialog::getItem(window, tr("以其他编码重新打开"), tr("编码："),
                                                 names, selected, false, &ok);
    const int index = names.indexOf(picked);
    if (!ok || index < 0)
        return;
    pickedEncoding = QString::fromLatin1(codecs.at(index)->name());
    nextEncoding = codecs.at(index);
    if (!load(toReopen))
        nextEncoding = nullptr;
}

void FileSession::refreshRecentMenu()
{
    recent->clear();
    const QStringList files = RecentFiles::files();
    for (const QString& file : files) {
        QAction* entry = recent->addAction(QDir::toNativeSeparators(file));
        connect(entry, &QAction::triggered, this, [this, file]() { openRecentFile(file); });
    }
    recent->addSeparator();
    recent->addAction(clearRecent);
    clearRecent->setEnabled(!files.isEmpty());
}

void FileSession::openRecentFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile()) {
        RecentFiles::remove(fileName);
        refreshRecentMenu();
        QMessageBox::warning(window, tr("提示"),
                             tr("文件已不存在，已从最近打开的列表中移除：\n%1")
                                 .arg(QDir::toNativeSeparators(fileName)),
                             QMessageBox::Ok);
        return;
    }
    load(QStringList(fileName));
}

void FileSession::clearRecentFiles()
{
    RecentFiles::clear();
    refreshRecentMenu();
}

void FileSession::dragEnter(QDragEnterEvent* event)
{
    QString refusal;
    if (droppedLogFiles(event->mimeData(), refusal).isEmpty()) {
        window->statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileSession::drop(QDropEvent* event)
{
    QString refusal;
    const QStringList fileNames = droppedLogFiles(event->mimeData(), refusal);
    if (fileNames.isEmpty()) {
        window->statusBar()->showMessage(refusal);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag's source waits for the drop to end: the open's message boxes
    // come after it.
    QMetaObject::invokeMethod(
        this, [this, fileNames]() { load(fileNames); }, Qt::QueuedConnection);
}

void FileSession::finishLoad(LoadFileThread* loader)
{
    // A finished loader is never restarted.
    const LoadFileThread::Report report = loader->report();
    loader->deleteLater();
    endLoad(report);
}

void FileSession::endLoad(const LoadFileThread::Report& report)
{
    QStatusBar* statusBar = window->statusBar();
    loadedEncoding = report.codec ? QString::fromLatin1(report.codec->name()) : QString();
    reopenEncoding->setEnabled(report.codec != nullptr);
    // Named only when it is not UTF-8 and records came of it; a name shown
    // for the file before goes.
    const bool named = report.codec && report.codec->mibEnum() != 106 &&
                       report.failure.isEmpty() && model->rowCount() > 0;
    if (named)
        encodingNote.show(tr("文件编码：%1").arg(loadedEncoding));
    else
        encodingNote.withdraw();
    emit encodingShown(named ? loadedEncoding : QString());
    if (report.fileShrank)
        statusBar->showMessage(tr("文件在读取时已改变"));
    loading = false;
    emit loadingChanged(false);

    if (!report.failure.isEmpty()) {
        forgetShownFiles();
        const QString failedName = report.failedFileName.isEmpty() ? report.fileNames.value(0)
                                                                   : report.failedFileName;
        showLoadFailure(QMessageBox::Critical, tr("错误"),
                        tr("无法打开日志文件：%1\n%2")
                            .arg(QDir::toNativeSeparators(failedName), report.failure));
        return;
    }
    // The file holds them: nothing to ask before they go.
    model->markKept();
    if (report.leftOut > 0) {
        statusBar->showMessage(tr("文件中的日志超过%1条的上限，只加载了最后%1条，开头的%2条未加载")
                                   .arg(report.recordLimit)
                                   .arg(report.leftOut));
    }
    const QString archiveNotes = archiveNoteText(report.archiveNotes);
    if (model->rowCount() == 0) {
        forgetShownFiles();
        // Files without a byte have no format to check.
        const bool empty = std::all_of(report.fileNames.cbegin(), report.fileNames.cend(),
                                       [](const QString& name) {
                                           const QFileInfo info(name);
                                           return info.exists() && info.size() == 0;
                                       });
        showLoadFailure(QMessageBox::Warning, tr("提示"),
                        (empty ? tr("日志文件是空的：") : tr("未从文件中获取到日志，请核对文件格式！")) +
                            QLatin1Char('\n') +
                            nativeNames(report.fileNames).join(QLatin1Char('\n')) +
                            (archiveNotes.isEmpty() ? QString() : QLatin1Char('\n') + archiveNotes));
        return;
    }
    QStringList told;
    if (!report.unrecognisedFiles.isEmpty()) {
        told.append(tr("未从这些文件中获取到日志，请核对文件格式：%1")
                        .arg(nativeNames(report.unrecognisedFiles).join(QStringLiteral("，"))));
    }
    if (!archiveNotes.isEmpty())
        told.append(archiveNotes);
    if (!told.isEmpty())
        statusBar->showMessage(told.join(QStringLiteral("；")));
    // The newest entry comes first: the first file of the load on top.
    for (auto name = report.fileNames.crbegin(); name != report.fileNames.crend(); ++name)
        RecentFiles::add(*name);
    if (!report.fileNames.isEmpty())
        refreshRecentMenu();
}

void FileSession::showLoadFailure(QMessageBox::Icon icon, const QString& title,
                                  const QString& text)
{
    // A load started with the window may end before the window system has
    // placed the window; a box shown then would be centred on nothing.
    QWindow* handle = window->windowHandle();
    if (handle && !handle->isExposed() && window->isVisible()) {
        QTimer::singleShot(50, this, [this, icon, title, text]() {
            showLoadFailure(icon, title, text);
        });
        return;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, window);
    box.exec();
}
