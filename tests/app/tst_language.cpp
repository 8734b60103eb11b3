/*
 * Checks that the viewer speaks the chosen language: the translation file against the texts in the
 * code, the choice of language, the texts and column widths of a real window, and the separate
 * crash notice program. The window tests store the "Language" setting, call UiLanguage::apply()
 * and only then build the window, as widgets take their texts while they are made. The translators
 * belong to the application and outlive a window, so these tests delete them before the next data
 * row. Most tests here share one window fixture, which is closed before the texts it gave are
 * judged where possible.
 */
#include "appsettings.h"
#include "connectiondialog.h"
#include "filterdialog.h"
#include "logmodel.h"
#include "logtableview.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "searchdialog.h"
#include "testhelpers.h"
#include "uilanguage.h"

#include <QAction>
#include <QAbstractButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextTranslated();
    void systemLanguage_data();
    void systemLanguage();
    void windowTexts_data();
    void windowTexts();
    void menuStoresChoice();
    void columnsFitTheirTexts_data();
    void columnsFitTheirTexts();
    void crashNotice_data();
    void crashNotice();

private:
    MainWindowFixture fixture;
};

void TestLanguage::initTestCase()
{
    failOnUnmatchedSlots();
}

// Runs lupdate over the code into a copy of the committed translation file:
// a text of the code that the file lacks comes back unfinished, so every
// message must then be finished, non-empty, and keep the placeholders of its
// source text.
void TestLanguage::everyTextTranslated()
{
    // lupdate rewrites the file it is given, so it works on a copy that vanishes with the
    // directory.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = QStringLiteral(SOURCE_DIR);
    const QString copy = dir.filePath(QStringLiteral("en.ts"));
    QVERIFY(QFile::copy(source + QStringLiteral("/app/translations/zelklogviewer_en.ts"), copy));
    // QFile::copy() carries the permissions over; a read-only source file would give a copy that
    // lupdate can't write.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    lupdate.setWorkingDirectory(source);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // Obsolete messages are dropped, so texts no longer in the code can't cause faults. The folder
    // names are relative to the working directory set above.
    lupdate.start(QStringLiteral(LUPDATE_PATH),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-no-obsolete"), QStringLiteral("app"), QStringLiteral("views"),
                   QStringLiteral("models"), QStringLiteral("sources"), QStringLiteral("records"),
                   QStringLiteral("-ts"), copy});
    QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
    // The channels are merged, so the failure text holds what lupdate wrote to either of them.
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context, text;
    QStringList faults;
    int messages = 0;
    // Static, so the lambda below can use it without capturing it. It takes a single digit: "%12"
    // would count as %1.
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    // Collects a set, so order and repeats don't count: "%1 of %2" and "%2: %1" both give {%1,
    // %2}, and a translation is free to move its values around.
    auto placeholders = [](const QString& s) {
        QSet<QString> found;
        for (auto it = placeholder.globalMatch(s); it.hasNext();)
            found.insert(it.next().captured());
        return found;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A context's name comes before its messages, and a source before its translation, so
        // context and text hold the right values when a translation is reached.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            text = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const bool unfinished = xml.attributes().value(QLatin1String("type")) ==
                                    QLatin1String("unfinished");
            const QString translation = xml.readElementText();
            // Faults are gathered instead of failing at the first, so one run lists every text
            // that needs work. Placeholders are compared only once there is a finished
            // translation.
            if (unfinished || translation.isEmpty())
                faults << QStringLiteral("%1: \"%2\" has no English").arg(context, text);
            else if (placeholders(translation) != placeholders(text))
                faults << QStringLiteral("%1: \"%2\" -> \"%3\" changes the placeholders")
                              .arg(context, text, translation);
        }
    }
    // atEnd() is also true after a parse error, so without this check a broken file would count as
    // read to its end.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Guards against an empty pass: if lupdate found no texts, there would be no faults either.
    QVERIFY(messages > 100);
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("run scripts/update-translations.sh and translate:\n") +
                        faults.join(QLatin1Char('\n'))));
}

void TestLanguage::systemLanguage_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("english");
    // The choices travel through the data table as plain ints and are cast back in the test.
    const int system = int(UiLanguage::Choice::System);
    const int chinese = int(UiLanguage::Choice::Chinese);
    const int english = int(UiLanguage::Choice::English);
    QTest::newRow("system zh_CN") << system << "zh_CN" << false;
    QTest::newRow("system zh_TW") << system << "zh_TW" << false;
    // The C locale names no language; with the system choice it gives Chinese, like the two zh
    // locales, while en_US and de_DE give English. A fixed choice wins over the locale, as the
    // last three rows show.
    QTest::newRow("system C") << system << "C" << false;
    QTest::newRow("system en_US") << system << "en_US" << true;
    QTest::newRow("system de_DE") << system << "de_DE" << true;
    QTest::newRow("chinese on en_US") << chinese << "en_US" << false;
    QTest::newRow("english on zh_CN") << english << "zh_CN" << true;
    QTest::newRow("english on C") << english << "C" << true;
}

void TestLanguage::systemLanguage()
{
    QFETCH(int, choice);
    QFETCH(QString, locale);
    QTEST(UiLanguage::englishFor(UiLanguage::Choice(choice), QLocale(locale)), "english");
}

// The window made after the translations are installed as a start installs
// them for the stored choice: a few texts of the menus and of each dialog,
// the table's header menu, and the toolkit's own buttons. The Chinese ones
// are the source texts; the toolkit's Chinese is the system's (on Debian the
// package qttranslations5-l10n).
void TestLanguage::windowTexts_data()
{
    // The twelve texts of a row must stand in the same order as the list of shown texts in
    // windowTexts(), as the two lists are compared entry by entry. The last two entries are joined
    // with "|": the header menu and the two buttons.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("中文") << "zh"
                        << QStringList{"文件", "设置", "编辑", "打开", "自动滚动到底部", "搜索",
                                       "关键词：", "筛选", "时间范围：", "连接设置",
                                       "类型|线程号|时间|消息|源文件|行号|来源|间隔|相对时间",
                                       "确定|取消"};
    QTest::newRow("English") << "en"
                             << QStringList{"File", "Settings", "Edit", "Open",
                                            "Scroll to bottom automatically", "Search",
                                            "Keyword:", "Filter", "Time range:",
                                            "Connection settings",
                                            "Type|Thread|Time|Message|Source file|Line|Library|"
                                            "Interval|Relative time",
                                            "OK|Cancel"};
}

void TestLanguage::windowTexts()
{
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    fixture.settings.reset();
    // Stored after the reset, which would otherwise wipe it, and before apply(), which reads it.
    openAppSettings()->setValue(QStringLiteral("Language"), language);
    // apply() returns whether English is now in use, so it is false for the Chinese row.
    QCOMPARE(UiLanguage::apply(qApp), language == QLatin1String("en"));
    // A guard, because a failing check returns from the function at once. Deleting a translator
    // also takes it out of the application, so the next row starts without it.
    const auto removeTranslations = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator*>()); });
    // Without the toolkit's own translation the button texts would differ at the very end; this
    // check names the cause instead.
    if (language == QLatin1String("zh"))
        QVERIFY2(!qApp->findChildren<QTranslator*>().isEmpty(),
                 "the toolkit's Chinese is not installed (Debian: qttranslations5-l10n)");

    QVERIFY(fixture.open());
    MainWindow* window = fixture.window;
    auto* menu = window->findChild<QMenu*>(QStringLiteral("menu"));
    auto* settingsMenu = window->findChild<QMenu*>(QStringLiteral("menu_2"));
    auto* editMenu = window->findChild<QMenu*>(QStringLiteral("menu_3"));
    QVERIFY(menu && settingsMenu && editMenu);
    auto* search = window->findChild<SearchDialog*>();
    auto* filter = window->findChild<FilterDialog*>();
    auto* connection = window->findChild<ConnectionDialog*>();
    QVERIFY(search && filter && connection);
    // Both dialogs have a label with this same object name, so each is looked up within its own
    // dialog.
    auto* keywordLabel = search->findChild<QLabel*>(QStringLiteral("label"));
    auto* timeLabel = filter->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(keywordLabel && timeLabel);
    QStringList headerEntries;
    for (const QAction* entry : window->currentTableView()->horizontalHeader()->actions())
        headerEntries << entry->text();
    // Never shown: it is built only to read the texts the toolkit gives its standard buttons.
    QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    const QStringList shown{menu->title(),
                            settingsMenu->title(),
                            editMenu->title(),
                            fixture.action("action_open")->text(),
                            fixture.action("actionScrollBottom")->text(),
                            search->windowTitle(),
                            keywordLabel->text(),
                            filter->windowTitle(),
                            timeLabel->text(),
                            connection->windowTitle(),
                            headerEntries.join(QLatin1Char('|')),
                            box.button(QMessageBox::Ok)->text() + QLatin1Char('|') +
                                box.button(QMessageBox::Cancel)->text()};
    // The texts are already copied, so the window can go before the comparison, which would leave
    // the function early on a mismatch.
    fixture.close();
    QCOMPARE(shown, texts);
}

void TestLanguage::menuStoresChoice()
{
    QVERIFY(fixture.open());
    // With fresh settings nothing is stored, which counts as following the system.
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::System);
    QVERIFY(fixture.action("actionLanguageSystem")->isChecked());
    QString notice;
    onNextModal(fixture.window, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            notice = box->text();
            box->accept();
        }
    });
    // The change doesn't touch the running window; the user gets a notice, and the choice is
    // stored for the next start.
    fixture.action("actionLanguageEnglish")->trigger();
    QTRY_VERIFY(!notice.isEmpty());
    QCOMPARE(notice, QStringLiteral("语言将在下次启动时生效。"));
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::English);
    fixture.close();

    // The next start shows the choice; the fixture would reset the store.
    MainWindow next;
    QVERIFY(next.findChild<QAction*>(QStringLiteral("actionLanguageEnglish"))->isChecked());
    // A value that names no known language falls back to the system choice.
    openAppSettings()->setValue(QStringLiteral("Language"), QStringLiteral("klingon"));
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::System);
}

void TestLanguage::columnsFitTheirTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("中文") << "zh";
    QTest::newRow("English") << "en";
}

// With every column of records shown (the library and the source columns
// too), each narrow column shows its header and its texts whole, and the
// message takes the room left, so nothing goes behind a scroll bar.
void TestLanguage::columnsFitTheirTexts()
{
    QFETCH(QString, language);
    fixture.settings.reset();
    openAppSettings()->setValue(QStringLiteral("Language"), language);
    UiLanguage::apply(qApp);
    const auto removeTranslations = qScopeGuard([] { qDeleteAll(qApp->findChildren<QTranslator*>()); });
    QVERIFY(fixture.open());
    // One record with a value for the type, thread, time, source and line columns, among them a
    // six-digit thread number and a long file name, so the width check has real texts to measure.
    LogMessage record;
    record.type = 1;
    record.threadId = 217738;
    record.timeCode = 231128094107512347ULL;
    record.sourceFile = QStringLiteral("zb_acquisition.cpp");
    record.lineNumber = 3012;
    record.message = QStringLiteral("board:CXP-2 ready");
    logModel()->addLogMessages({record});
    fixture.window->resize(1000, 600);
    auto* view = qobject_cast<LogTableView*>(fixture.window->currentTableView());
    QVERIFY(view);
    const int narrow[] = {LogModel::TypeColumn, LogModel::ThreadColumn, LogModel::TimeColumn,
                          LogModel::SourceFileColumn, LogModel::LineColumn,
                          LogModel::FromCameraColumn};
    for (const int column : narrow)
        view->setColumnShown(column, true);
    QHeaderView* header = view->horizontalHeader();
    // The sections together must fill the viewport exactly. Widths settle only after the resize
    // has been handled, so the check is repeated until it holds.
    QTRY_COMPARE(header->length(), view->viewport()->width());
    QStringList clipped;
    for (const int column : narrow) {
        const int width = view->columnWidth(column);
        // A column has to be as wide as both its header and its widest cell: 60 pixels with a
        // header that needs 72 is reported. The cast is needed because QTableView makes
        // sizeHintForColumn() protected, while its base class has it public.
        if (width < header->sectionSizeHint(column) || width < static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
            clipped << QStringLiteral("%1: %2 < header %3 / text %4")
                           .arg(logModel()->headerData(column, Qt::Horizontal).toString())
                           .arg(width)
                           .arg(header->sectionSizeHint(column))
                           .arg(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column));
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    // The message column takes what the others leave, but must not be squeezed below its minimum.
    QVERIFY(view->columnWidth(LogModel::MessageColumn) >= LogTableView::minimumMessageWidth);
    fixture.close();
}

// The crashed process writes its notice in Chinese; the notice program shows
// it in the language of the viewer (offscreen, it prints what it would show).
void TestLanguage::crashNotice_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    // The Chinese row expects the text exactly as it is handed over. The path holds a space, so it
    // also shows that the path arrives whole.
    QTest::newRow("Chinese")
        << "zh" << QString::fromUtf8("程序崩溃！ \nZelkLogViewer 的转储文件为： /tmp/a b.dmp.");
    QTest::newRow("English") << "en"
                             << "The program crashed!\nThe dump file of ZelkLogViewer is: /tmp/a b.dmp.";
}

// Runs the notice program as a process of its own, with a settings file made for the test, and
// looks for the expected text in its error output.
void TestLanguage::crashNotice()
{
    QFETCH(QString, language);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("config"));
    {
        // The inner block matters: the settings are written to disk at the latest when this object
        // is destroyed, so the file is complete before the program starts.
        QSettings settings(home.filePath(QStringLiteral("config/LogViewer.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), language);
    }
    QProcess notice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the program at the temporary folder, so it reads the language stored above and not
    // the settings of whoever runs the test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    notice.setProcessEnvironment(env);
    // Both rows pass the same Chinese notice; only the stored language decides what comes out.
    notice.start(QStringLiteral(NOTICE_PATH),
                 {QStringLiteral("ZelkLogViewer"),
                  QString::fromUtf8("程序崩溃！ \nZelkLogViewer 的转储文件为： /tmp/a b.dmp.")});
    QVERIFY(notice.waitForFinished(30000));
    QCOMPARE(notice.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(notice.readAllStandardError()).split(QLatin1Char('\n'));
    // The English text spans two lines, so the output is searched as a whole rather than line by
    // line. In the failure message "|" takes the place of the line breaks.
    QFETCH(QString, shown);
    // The platform may add lines of its own before.
    QVERIFY2(lines.join(QLatin1Char('\n')).contains(shown), qPrintable(lines.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
