// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon, drawn from its SVG at every size a tray or notification asks for.
#pragma once

#include "ui/windows/iconengineconst.h"

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QString>
#include <memory>

class QSvgRenderer;

// The application icon: the tray icon, the product icon and the notifications' icon.
//
// A QIcon made from the SVG file alone reports no sizes and no name, and some desktops build
// the tray item's image only from the reported sizes (KDE's and LXQt's platform themes), so
// they showed nothing. This engine reports the raster sizes trays and notification services
// ask for and renders each from the same SVG, and it carries the theme name when the icon is
// installed in the hicolor theme. It renders the SVG with Qt SVG itself rather than through an
// icon engine plugin: Deepin's integration claims SVG files for its own engine, which draws
// nothing where librsvg is missing. Nothing is rendered or looked up before it is asked for:
// start-up pays for neither.
class AppIconEngine : public QIconEngine
{
public:
    explicit AppIconEngine(QString svgPath = QStringLiteral(":/images/printer.svg"));
    AppIconEngine(const AppIconEngine &other);
    ~AppIconEngine() override;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    QList<QSize> availableSizes(QIcon::Mode mode = QIcon::Normal,
                                QIcon::State state = QIcon::Off) TALVIK_ICON_ENGINE_CONST override;
    QString iconName() TALVIK_ICON_ENGINE_CONST override;
    void virtual_hook(int id, void *data) override;

    // The name the icon has in the icon themes once it is installed.
    static QString themeName();
    // The square sizes reported, in pixels.
    static QList<int> sizes();

private:
    QSvgRenderer &renderer() const;

    QString m_svgPath;
    mutable std::unique_ptr<QSvgRenderer> m_renderer;
    mutable bool m_nameLookedUp = false;
    mutable QString m_iconName;
};

// The application icon, made from ":/images/printer.svg".
QIcon makeAppIcon();
