#include "dialogtitlefit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>

#include <algorithm>

namespace {

// The window manager's share of a title bar: the icon, the gaps and the
// buttons to close, minimise and maximise.
constexpr int titleBarAllowance = 160;

}  // namespace

void DialogTitleFit::install(QCoreApplication* app)
{
    if (app->findChild<DialogTitleFit*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new DialogTitleFit(app));
}

int DialogTitleFit::widthFor(const QWidget* dialog)
{
    // Title bars commonly set their text in bold.
    QFont font = dialog->font();
    font.setBold(true);
    int width = QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + titleBarAllowance;
    if (const QScreen* screen = dialog->screen())
        width = std::min(width, screen->availableGeometry().width());
    return width;
}

bool DialogTitleFit::eventFilter(QObject* watched, QEvent* event)
{
    // Before the window is mapped: the window manager gets the wider size.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow()) {
            const int least = widthFor(dialog);
            if (dialog->width() < least)
                dialog->resize(least, dialog->height());
        }
    }
    return QObject::eventFilter(watched, event);
}
