#pragma once

#include <QObject>

class QCoreApplication;
class QWidget;

// Opens every dialog of the application at least as wide as its title needs
// in the title bar: the toolkit sizes a dialog by its fields alone, so that a
// short form (a name to type, an encoding to pick) cut its title short.
class DialogTitleFit : public QObject
{
    Q_OBJECT

public:
    // Watches the application's dialogs from now on; once per application.
    static void install(QCoreApplication* app);
    // The least width at which dialog shows its title whole, with room for
    // the window manager's icon and buttons.
    static int widthFor(const QWidget* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
