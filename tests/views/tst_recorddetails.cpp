/*
 * Drives a RecordDetails widget through its public calls and events and checks what it marks and
 * what it asks for. One test feeds rules through a HighlightMatcher and reads back the extra
 * selections as text; the other opens the context menu, triggers entries by object name and counts
 * the signals that follow. The matcher is handed over by pointer, so it has to outlive its use by
 * the widget.
 */
#include "highlightmatcher.h"
#include "recorddetails.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

HighlightRule rule(const QString& pattern, HighlightRule::Scope scope, const QString& background,
                   HighlightRule::Target target = HighlightRule::Target::Message)
{
    HighlightRule r;
    r.name = pattern;
    r.pattern = pattern;
    r.scope = scope;
    r.target = target;
    r.background = QColor(background);
    return r;
}

// The marks shown: "text:background" per extra selection, in drawing order.
QString marksShown(const RecordDetails& details)
{
    QStringList list;
    for (const QTextEdit::ExtraSelection& selection : details.extraSelections()) {
        QString text = selection.cursor.selectedText();
        // Long selections collapse to their length, so a mark over the entire text stays readable
        // in the expected string; "cam" with 3 characters is kept as it is, 13 or more are not.
        if (text.size() > 12)
            text = QStringLiteral("<%1 characters>").arg(text.size());
        list << text + QLatin1Char(':') + selection.format.background().color().name();
    }
    return list.join(QLatin1Char(' '));
}

// Opens the context menu and triggers the entry of that object name.
void triggerMenuEntry(RecordDetails* details, const char* name)
{
    // Queued before the event is sent, so that it can run from the event loop that is active while
    // the menu is open. A failing QVERIFY in here leaves just the lambda, after which the test
    // goes on, though marked as failed.
    QTimer::singleShot(0, details, [name] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* entry = menu->findChild<QAction*>(QLatin1String(name));
        QVERIFY(entry);
        entry->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), details->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(details->viewport(), &event);
}

}  // namespace

class TestRecordDetails : public QObject
{
    Q_OBJECT

private slots:
    void showsTheRowMarks();
    void offersQuickHighlight();
};

void TestRecordDetails::showsTheRowMarks()
{
    LogMessage record;
    record.message = QStringLiteral("cam and cam");
    record.sourceFile = QStringLiteral("grab.cpp");
    record.lineNumber = 12;
    HighlightMatcher rules;
    // "and" occurs once but is a Row rule, so it marks the entire text; "cam" marks its two places
    // in the message; "grab" is looked up in the source file.
    rules.setRules({rule(QStringLiteral("and"), HighlightRule::Scope::Row, QStringLiteral("#ff0000")),
                    rule(QStringLiteral("cam"), HighlightRule::Scope::Match, QStringLiteral("#00ff00")),
                    rule(QStringLiteral("grab"), HighlightRule::Scope::Match, QStringLiteral("#0000ff"),
                         HighlightRule::Target::SourceFile)});
    RecordDetails details;
    details.setHighlighter(&rules);
    details.showRecord(record);
    QCOMPARE(marksShown(details), QStringLiteral("<%1 characters>:#ff0000 cam:#00ff00 cam:#00ff00 grab:#0000ff")
                                      .arg(RecordDetails::detailsText(record).size()));

    // New rules show at once.
    rules.setRules({rule(QStringLiteral("d c"), HighlightRule::Scope::Match, QStringLiteral("#ffff00"))});
    QCOMPARE(marksShown(details), QStringLiteral("d c:#ffff00"));
    details.setHighlighter(nullptr);
    QCOMPARE(marksShown(details), QString());
}

void TestRecordDetails::offersQuickHighlight()
{
    LogMessage record;
    record.message = QStringLiteral("frame 12 lost");
    RecordDetails details;
    details.resize(300, 200);
    details.show();
    details.showRecord(record);
    QSignalSpy quick(&details, &RecordDetails::quickHighlightRequested);
    QSignalSpy clearQuick(&details, &RecordDetails::clearQuickHighlightsRequested);

    // Without a selection: the message.
    triggerMenuEntry(&details, "actionQuickHighlight");
    QCOMPARE(quick.count(), 1);
    QCOMPARE(quick.at(0).at(0).toString(), QStringLiteral("frame 12 lost"));
    // With one: the selected text.
    QTextCursor cursor = details.document()->find(QStringLiteral("12"));
    QVERIFY(!cursor.isNull());
    details.setTextCursor(cursor);
    triggerMenuEntry(&details, "actionQuickHighlight");
    QCOMPARE(quick.count(), 2);
    QCOMPARE(quick.at(1).at(0).toString(), QStringLiteral("12"));
    triggerMenuEntry(&details, "actionClearQuickHighlights");
    QCOMPARE(clearQuick.count(), 1);
}

QTEST_MAIN(TestRecordDetails)
#include "tst_recorddetails.moc"
