// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that float at their own size on tiling Wayland compositors.
#include "ui/windows/floatingdialogs.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>

FloatingDialogs::FloatingDialogs(QObject *parent)
    : QObject(parent)
{
}

bool FloatingDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) {
        return false;
    }
    auto *dialog = qobject_cast<QDialog *>(static_cast<QWidget *>(watched));
    if (dialog == nullptr || !dialog->isWindow() || dialog->layout() == nullptr) {
        return false;
    }
    // Before the window is mapped, so the compositor sees the sizes when it places it. The
    // layout keeps minimum and maximum at its size hint, which follows what the dialog holds
    // (a device name, a translation), so nothing is cut.
    QLayout *layout = dialog->layout();
    if (layout->sizeConstraint() != QLayout::SetFixedSize) {
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->activate();
    }
    return false;
}

bool needsFixedSizeDialogs(const QString &platformName)
{
    // "wayland", "wayland-egl", "wayland-xcomposite-glx", ...
    return platformName == QLatin1String("wayland") ||
           platformName.startsWith(QLatin1String("wayland-"));
}
