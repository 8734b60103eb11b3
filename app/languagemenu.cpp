/*
 * Builds three checkable entries of which one at a time can be ticked, ticks the stored choice,
 * and on a new pick stores it and tells the user when it takes effect.
 */
#include "languagemenu.h"

#include "uilanguage.h"

#include <QActionGroup>
#include <QMessageBox>

LanguageMenu::LanguageMenu(QWidget* window, QWidget* parent) : QMenu(tr("语言"), parent)
{
    setObjectName(QStringLiteral("menu_language"));
    auto* group = new QActionGroup(this);
    const struct {
        const char* objectName;
        QString text;
        UiLanguage::Choice choice;
    } entries[] = {
        {"actionLanguageSystem", tr("跟随系统"), UiLanguage::Choice::System},
        // Each language by its own name, in every language: the English
        // text of 中文 is 中文.
        {"actionLanguageChinese", tr("中文"), UiLanguage::Choice::Chinese},
        {"actionLanguageEnglish", QStringLiteral("English"), UiLanguage::Choice::English},
    };
    const UiLanguage::Choice current = UiLanguage::stored();
    for (const auto& entry : entries) {
        QAction* action = addAction(entry.text);
        action->setObjectName(QLatin1String(entry.objectName));
        action->setCheckable(true);
        action->setChecked(entry.choice == current);
        group->addAction(action);
        // A copy for the lambda, since entries is gone once the constructor returns.
        const UiLanguage::Choice choice = entry.choice;
        connect(action, &QAction::triggered, window, [window, choice] {
            // Picking the entry that is already ticked still fires triggered; this test keeps that
            // from storing the same value again and showing the notice.
            if (choice == UiLanguage::stored())
                return;
            UiLanguage::store(choice);
            QMessageBox::warning(window, tr("提示"), tr("语言将在下次启动时生效。"));
        });
    }
}
