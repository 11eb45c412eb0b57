// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tray/trayiconmark.h"

#include "ui/windows/iconengineconst.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A red disc with a white rim and a white exclamation mark, drawn with shapes rather than a
// font, so that it looks the same everywhere and stays legible at 16 pixels.
void paintBadge(QPainter &painter, const QRectF &iconRect)
{
    // The badge scales with the shorter side: for a 16 by 16 icon it is 8.8 wide and spans 7.2 to
    // 16 on both axes.
    const qreal side = qMin(iconRect.width(), iconRect.height()) * 0.55;
    const QRectF disc(iconRect.right() - side, iconRect.bottom() - side, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The rim never gets thinner than one unit: at 16 pixels a tenth of the side would be only
    // 0.88.
    painter.setPen(QPen(Qt::white, qMax<qreal>(1.0, side / 10)));
    painter.setBrush(QColor(0xd0, 0x21, 0x2b));
    // A pen is centred on its outline, so the half-unit inset keeps a one-unit rim inside the
    // disc's rectangle.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // The mark uses fractions of the badge: the bar runs from 0.20 to 0.58 of its height and the
    // dot from about 0.66 to 0.86, which leaves a gap between them.
    const qreal bar = side * 0.16;
    const QPointF centre = disc.center();
    painter.drawRoundedRect(QRectF(centre.x() - bar / 2, disc.top() + side * 0.2, bar, side * 0.38),
                            bar / 2, bar / 2);
    painter.drawEllipse(QPointF(centre.x(), disc.top() + side * 0.76), bar * 0.6, bar * 0.6);
    painter.restore();
}

// Wraps an icon and adds the badge whenever it is drawn. pixmap() goes through paint(), so direct
// painting and pixmaps carry the same mark.
class MarkedIconEngine : public QIconEngine
{
public:
    explicit MarkedIconEngine(QIcon icon)
        : m_icon(icon)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
        // Drawn last to lie on top, and placed by the full rectangle even if the icon fills less
        // of it.
        paintBadge(*painter, rect);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap result(size);
        // A new QPixmap has undefined content, so it is cleared before painting.
        result.fill(Qt::transparent);
        QPainter painter(&result);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return result;
    }

    // Matches pixmap(), which makes exactly the size asked for.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode mode,
                                QIcon::State state) TALVIK_ICON_ENGINE_CONST override
    {
        return m_icon.availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("talvik-marked"); }
    QIconEngine *clone() const override { return new MarkedIconEngine(m_icon); }
    QString iconName() TALVIK_ICON_ENGINE_CONST override { return QString(); }

private:
    QIcon m_icon;
};

} // namespace

QIcon markedTrayIcon(const QIcon &icon)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new MarkedIconEngine(icon));
}
