#pragma once

#include <QMenu>

// 设置 > 语言: the language of the next start, stored at once.
class LanguageMenu : public QMenu
{
    Q_OBJECT

public:
    // The notice that the choice takes effect at the next start goes to window.
    LanguageMenu(QWidget* window, QWidget* parent);
};
