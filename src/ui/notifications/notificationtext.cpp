// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/notificationtext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace {

const QChar ellipsis(0x2026);

// The text without the spaces and the line break it ends in.
QString withoutTrailingSpace(QString line)
{
    int end = line.size();
    while (end > 0 && (line.at(end - 1).isSpace() || line.at(end - 1) == QChar::LineSeparator))
        --end;
    line.truncate(end);
    return line;
}

// The line with an ellipsis at its end, shortened as far as needed to fit `width`.
QString withEllipsis(const QString &line, const QFontMetrics &metrics, int width)
{
    const int room = width - metrics.horizontalAdvance(ellipsis);
    if (metrics.horizontalAdvance(line) <= room)
        return line + ellipsis;
    // Qt ends a text it shortens with its own ellipsis; the line fits the width, not the room
    // left beside an ellipsis.
    return metrics.elidedText(line, Qt::ElideRight, room);
}

} // namespace

NotificationText notificationText(const QString &message, const QFont &font, int width,
                                  int maxLines)
{
    // No glyph is narrower than a pixel but the rare ones that take no room at all: more
    // characters than pixels in all the lines never show, and laying them out would only
    // cost time.
    const int mostShown = qMax(1, maxLines) * qMax(1, width);
    QString head = message.left(mostShown);
    bool cut = message.size() > head.size();
    if (cut && head.at(head.size() - 1).isHighSurrogate())
        head.chop(1);

    // The layout breaks lines at line separators only; a message breaks them with '\n'. The
    // positions stay those of the message.
    QString laidOut = head;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QVector<QTextLine> laid;
    layout.beginLayout();
    // One line more than is shown tells whether the message goes on.
    while (laid.size() <= maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        laid.append(line);
    }
    layout.endLayout();
    if (laid.size() > maxLines) {
        cut = true;
        laid.resize(maxLines);
    }

    NotificationText shown;
    for (const QTextLine &line : qAsConst(laid))
        shown.lines << withoutTrailingSpace(laidOut.mid(line.textStart(), line.textLength()));
    if (!cut) {
        shown.text = message;
        return shown;
    }
    if (shown.lines.isEmpty())
        shown.lines << QString();
    shown.lines.last() = withEllipsis(shown.lines.last(), QFontMetrics(font), width);
    const int lastStart = laid.isEmpty() ? 0 : laid.last().textStart();
    shown.text = head.left(lastStart) + shown.lines.last();
    return shown;
}

int notificationTextWidth()
{
    return 320;
}

int notificationTextLines()
{
    // Room for the longest notice of the client's own, a settings file's path and reason with
    // it, in either language.
    return 8;
}

NotificationText boundedNotificationText(const QString &message)
{
    return notificationText(message, QApplication::font("QLabel"), notificationTextWidth(),
                            notificationTextLines());
}
