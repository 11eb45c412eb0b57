// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon's engine: the sizes it reports and the drawing of each from the SVG.
#include "ui/windows/appicon.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTimer>

namespace {

// Installed in the hicolor theme, the fall-back theme of every icon theme, in any of the forms
// icon themes allow for an application icon of these sizes.
bool installedInHicolor(const QString &name)
{
    QStringList candidates{QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(name)};
    for (const int size : AppIconEngine::sizes()) {
        candidates << QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
    }
    for (const QString &candidate : std::as_const(candidates)) {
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

// The renderer is not shared: each copy loads the file again when it first draws.
AppIconEngine::AppIconEngine(const AppIconEngine &other)
    : QIconEngine(other)
    , m_svgPath(other.m_svgPath)
    , m_nameLookedUp(other.m_nameLookedUp)
    , m_iconName(other.m_iconName)
{
}

AppIconEngine::~AppIconEngine() = default;

void AppIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                          QIcon::State state)
{
    const QPixmap image = pixmap(rect.size() * painter->device()->devicePixelRatioF(), mode, state);
    if (image.isNull()) {
        return;
    }
    QRect target(QPoint(0, 0), image.size() / painter->device()->devicePixelRatioF());
    target.moveCenter(rect.center());
    painter->drawPixmap(target, image);
}

QSize AppIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    if (!renderer().isValid()) {
        return QSize();
    }
    // Never larger than asked for, in the drawing's own proportions.
    QSize fitted = renderer().defaultSize();
    if (fitted.isEmpty()) {
        return size;
    }
    fitted.scale(size, Qt::KeepAspectRatio);
    return fitted;
}

QPixmap AppIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QSize pixmapSize = actualSize(size, mode, state);
    if (pixmapSize.isEmpty()) {
        return QPixmap();
    }
    // X11 gives each new window every reported size, twice as it is created, so each drawing is
    // kept until the event loop runs again: kept longer, the seven pictures would stay in memory
    // for windows that open rarely.
    const QString cacheKey = QStringLiteral("talvik-appicon:%1:%2x%3")
                                 .arg(m_svgPath)
                                 .arg(pixmapSize.width())
                                 .arg(pixmapSize.height());
    QPixmap result;
    if (!QPixmapCache::find(cacheKey, &result)) {
        QImage image(pixmapSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer().render(&painter);
        painter.end();
        result = QPixmap::fromImage(std::move(image));
        if (QPixmapCache::insert(cacheKey, result)) {
            QTimer::singleShot(0, [cacheKey] { QPixmapCache::remove(cacheKey); });
        }
    }
    // Disabled and selected looks come from the style, as for any other icon.
    if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyleOption option;
        option.palette = QApplication::palette();
        const QPixmap generated = QApplication::style()->generatedIconPixmap(mode, result, &option);
        if (!generated.isNull()) {
            result = generated;
        }
    }
    return result;
}

QString AppIconEngine::key() const
{
    return QStringLiteral("AppIconEngine");
}

QIconEngine *AppIconEngine::clone() const
{
    return new AppIconEngine(*this);
}

QList<QSize> AppIconEngine::availableSizes(QIcon::Mode mode,
                                           QIcon::State state) TALVIK_ICON_ENGINE_CONST
{
    Q_UNUSED(mode)
    Q_UNUSED(state)
    QList<QSize> result;
    for (const int size : sizes()) {
        result << QSize(size, size);
    }
    return result;
}

QString AppIconEngine::iconName() TALVIK_ICON_ENGINE_CONST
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

QSvgRenderer &AppIconEngine::renderer() const
{
    if (!m_renderer) {
        m_renderer = std::make_unique<QSvgRenderer>(m_svgPath);
    }
    return *m_renderer;
}

QIcon makeAppIcon()
{
    return QIcon(new AppIconEngine);
}
