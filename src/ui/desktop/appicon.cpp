// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"

#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace {

// Installed in the hicolor theme, the fall-back theme of every icon theme, in any of the forms
// the theme specification allows for an application icon of these sizes.
bool installedInHicolor(const QString &name)
{
    QStringList candidates{QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(name)};
    for (const int size : AppIconEngine::sizes()) {
        candidates << QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
    }
    for (const QString &candidate : qAsConst(candidates)) {
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, candidate).isEmpty()) {
            return true;
        }
    }
    return false;
}

} // namespace

AppIconEngine::AppIconEngine(QString svgPath)
    : m_svgPath(svgPath)
{
}

void AppIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                          QIcon::State state)
{
    svgIcon().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize AppIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return svgIcon().actualSize(size, mode, state);
}

QPixmap AppIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    // Painted rather than taken from QIcon::pixmap(), which would scale the device pixel size
    // it is given here once more by the screen's ratio.
    const QSize pixmapSize = actualSize(size, mode, state);
    if (pixmapSize.isEmpty()) {
        return QPixmap();
    }
    QPixmap pixmap(pixmapSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), pixmapSize), mode, state);
    return pixmap;
}

QString AppIconEngine::key() const
{
    return QStringLiteral("AppIconEngine");
}

QIconEngine *AppIconEngine::clone() const
{
    return new AppIconEngine(*this);
}

QList<QSize> AppIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    QList<QSize> result;
    for (const int size : sizes()) {
        result << QSize(size, size);
    }
    return result;
}

QString AppIconEngine::iconName() const
{
    // Hosts and notification services look a name up in their own icon theme; one that is not
    // installed would show them nothing, so without the installed icon there is no name.
    if (!m_nameLookedUp) {
        m_nameLookedUp = true;
        if (installedInHicolor(themeName())) {
            m_iconName = themeName();
        }
    }
    return m_iconName;
}

void AppIconEngine::virtual_hook(int id, void *data)
{
    // Null would mean no picture at all; answering it must not load the SVG.
    if (id == QIconEngine::IsNullHook) {
        *static_cast<bool *>(data) = false;
        return;
    }
    QIconEngine::virtual_hook(id, data);
}

QString AppIconEngine::themeName()
{
    return QStringLiteral("talvik-client");
}

QList<int> AppIconEngine::sizes()
{
    return {16, 22, 24, 32, 48, 64, 128};
}

const QIcon &AppIconEngine::svgIcon() const
{
    if (!m_svgLoaded) {
        m_svgLoaded = true;
        m_svgIcon = QIcon(m_svgPath);
    }
    return m_svgIcon;
}

QIcon makeAppIcon()
{
    return QIcon(new AppIconEngine);
}
