#include "appsettings.h"
#include "connectiondialog.h"
#include "filterdialog.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "searchdialog.h"
#include "testhelpers.h"
#include "uilanguage.h"

#include <QAction>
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = QStringLiteral(SOURCE_DIR);
    const QString copy = dir.filePath(QStringLiteral("en.ts"));
    QVERIFY(QFile::copy(source + QStringLiteral("/app/translations/zelklogviewer_en.ts"), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    lupdate.setWorkingDirectory(source);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(LUPDATE_PATH),
                  {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-no-obsolete"), QStringLiteral("app"), QStringLiteral("views"),
                   QStringLiteral("models"), QStringLiteral("sources"), QStringLiteral("records"),
                   QStringLiteral("-ts"), copy});
    QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context, text;
    QStringList faults;
    int messages = 0;
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    auto placeholders = [](const QString& s) {
        QSet<QString> found;
        for (auto it = placeholder.globalMatch(s); it.hasNext();)
            found.insert(it.next().captured());
        return found;
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            text = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const bool unfinished = xml.attributes().value(QLatin1String("type")) ==
                                    QLatin1String("unfinished");
            const QString translation = xml.readElementText();
            if (unfinished || translation.isEmpty())
                faults << QStringLiteral("%1: \"%2\" has no English").arg(context, text);
            else if (placeholders(translation) != placeholders(text))
                faults << QStringLiteral("%1: \"%2\" -> \"%3\" changes the placeholders")
                              .arg(context, text, translation);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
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
    const int system = int(UiLanguage::Choice::System);
    const int chinese = int(UiLanguage::Choice::Chinese);
    const int english = int(UiLanguage::Choice::English);
    QTest::newRow("system zh_CN") << system << "zh_CN" << false;
    QTest::newRow("system zh_TW") << system << "zh_TW" << false;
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

// The window made after the translation is installed, as at a start: a few
// texts of the menus and of each dialog. The Chinese ones are the source texts.
void TestLanguage::windowTexts_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("中文") << false
                        << QStringList{"文件", "设置", "编辑", "打开", "自动滚动到底部", "搜索",
                                       "关键词：", "筛选", "时间范围：", "连接设置"};
    QTest::newRow("English") << true
                             << QStringList{"File", "Settings", "Edit", "Open",
                                            "Scroll to bottom automatically", "Search",
                                            "Keyword:", "Filter", "Time range:",
                                            "Connection settings"};
}

void TestLanguage::windowTexts()
{
    QFETCH(bool, english);
    QFETCH(QStringList, texts);
    std::unique_ptr<QTranslator> translator;
    if (english) {
        translator.reset(UiLanguage::installEnglish(qApp));
        QVERIFY(translator);
    }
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
    auto* keywordLabel = search->findChild<QLabel*>(QStringLiteral("label"));
    auto* timeLabel = filter->findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(keywordLabel && timeLabel);
    const QStringList shown{menu->title(),
                            settingsMenu->title(),
                            editMenu->title(),
                            fixture.action("action_open")->text(),
                            fixture.action("actionScrollBottom")->text(),
                            search->windowTitle(),
                            keywordLabel->text(),
                            filter->windowTitle(),
                            timeLabel->text(),
                            connection->windowTitle()};
    fixture.close();
    QCOMPARE(shown, texts);
}

void TestLanguage::menuStoresChoice()
{
    QVERIFY(fixture.open());
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::System);
    QVERIFY(fixture.action("actionLanguageSystem")->isChecked());
    QString notice;
    onNextModal(fixture.window, [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            notice = box->text();
            box->accept();
        }
    });
    fixture.action("actionLanguageEnglish")->trigger();
    QTRY_VERIFY(!notice.isEmpty());
    QCOMPARE(notice, QStringLiteral("语言将在下次启动时生效。"));
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::English);
    fixture.close();

    // The next start shows the choice; the fixture would reset the store.
    MainWindow next;
    QVERIFY(next.findChild<QAction*>(QStringLiteral("actionLanguageEnglish"))->isChecked());
    openAppSettings()->setValue(QStringLiteral("Language"), QStringLiteral("klingon"));
    QCOMPARE(UiLanguage::stored(), UiLanguage::Choice::System);
}

// The crashed process writes its notice in Chinese; the notice program shows
// it in the language of the viewer (offscreen, it prints what it would show).
void TestLanguage::crashNotice_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Chinese")
        << "zh" << QString::fromUtf8("程序崩溃！ \nZelkLogViewer 的转储文件为： /tmp/a b.dmp.");
    QTest::newRow("English") << "en"
                             << "The program crashed!\nThe dump file of ZelkLogViewer is: /tmp/a b.dmp.";
}

void TestLanguage::crashNotice()
{
    QFETCH(QString, language);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("config"));
    {
        QSettings settings(home.filePath(QStringLiteral("config/LogViewer.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Language"), language);
    }
    QProcess notice;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    notice.setProcessEnvironment(env);
    notice.start(QStringLiteral(NOTICE_PATH),
                 {QStringLiteral("ZelkLogViewer"),
                  QString::fromUtf8("程序崩溃！ \nZelkLogViewer 的转储文件为： /tmp/a b.dmp.")});
    QVERIFY(notice.waitForFinished(30000));
    QCOMPARE(notice.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(notice.readAllStandardError()).split(QLatin1Char('\n'));
    QFETCH(QString, shown);
    // The platform may add lines of its own before.
    QVERIFY2(lines.join(QLatin1Char('\n')).contains(shown), qPrintable(lines.join(QLatin1Char('|'))));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
