/*
 * Compiles a keyword through KeywordMatcher and, when that fails, turns the matcher's error into a
 * message with the engine's reason, the position and the marked keyword; refuse shows that message
 * and returns true so that its caller can stop.
 */
#include "patterncheck.h"

#include "keywordmatcher.h"

#include <QMessageBox>

QString PatternCheck::problem(const QString& keyWord, LogMatchFlags flags, Field field)
{
    const KeywordMatcher matcher(keyWord, flags);
    if (matcher.isValid())
        return QString();
    const int offset = matcher.patternErrorOffset();
    // The keyword with a mark where the expression engine gave up.
    const QString marked =
        keyWord.left(offset) + QStringLiteral(" \u25B6 ") + keyWord.mid(offset);
    const QString text = field == Field::ExcludeWord
                             ? tr("排除关键字不是有效的正则表达式：%1\n出错位置：第%2个字符\n%3")
                             : tr("关键词不是有效的正则表达式：%1\n出错位置：第%2个字符\n%3");
    // The offset counts from 0 and the user from 1: an error at offset 3 is reported as character
    // 4.
    return text.arg(matcher.patternError())
        .arg(offset + 1)
        .arg(marked.trimmed());
}

bool PatternCheck::refuse(QWidget* parent, const QString& keyWord, LogMatchFlags flags,
                          Field field)
{
    const QString text = problem(keyWord, flags, field);
    if (text.isEmpty())
        return false;
    QMessageBox::critical(parent, tr("错误"), text, QMessageBox::Ok);
    return true;
}
