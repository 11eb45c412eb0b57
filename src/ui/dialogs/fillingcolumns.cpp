// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/fillingcolumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

QVector<int> fillingColumnWidths(const QVector<int> &needed, int defaultWidth, int minimumWidth,
                                 int available, int servedFirst)
{
    QVector<int> widths(needed.size(), defaultWidth);
    if (widths.isEmpty())
        return widths;
    int room = available - defaultWidth * widths.size();
    if (servedFirst >= 0 && servedFirst < widths.size()) {
        int missing = std::max(0, needed.at(servedFirst) - defaultWidth);
        const int grown = std::max(0, std::min(room, missing));
        widths[servedFirst] += grown;
        room -= grown;
        missing -= grown;
        const auto lend = [&](int column, int downTo) {
            const int lent = std::max(0, std::min(missing, widths.at(column) - downTo));
            widths[column] -= lent;
            widths[servedFirst] += lent;
            missing -= lent;
        };
        // Still cut: first what the other columns' texts leave free, then, from the right, the
        // others' own text down to the toolkit's smallest width.
        for (int column = 0; column < widths.size(); ++column) {
            if (column != servedFirst)
                lend(column, std::max(needed.at(column), minimumWidth));
        }
        for (int column = widths.size() - 1; column >= 0; --column) {
            if (column != servedFirst)
                lend(column, minimumWidth);
        }
    }
    for (int column = 0; column < widths.size(); ++column) {
        const int grown = std::max(0, std::min(room, needed.at(column) - widths.at(column)));
        widths[column] += grown;
        room -= grown;
    }
    if (room > 0)
        widths.last() += room;
    return widths;
}

FillingColumns::FillingColumns(QTableView *table, int servedFirst)
    : QObject(table)
    , m_table(table)
    , m_viewport(table->viewport())
    , m_servedFirst(servedFirst)
{
    m_viewport->installEventFilter(this);
}

void FillingColumns::fit()
{
    QHeaderView *header = m_table->horizontalHeader();
    // Public in the base, the table's own measure of its cells.
    const QAbstractItemView *view = m_table;
    QVector<int> needed;
    for (int column = 0; column < header->count(); ++column) {
        needed.append(std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column)));
    }
    const QVector<int> widths =
        fillingColumnWidths(needed, header->defaultSectionSize(), header->minimumSectionSize(),
                            m_viewport->width(), m_servedFirst);
    for (int column = 0; column < widths.size(); ++column)
        header->resizeSection(column, widths.at(column));
}

bool FillingColumns::eventFilter(QObject *watched, QEvent *event)
{
    // A viewport resized while hidden, as the row header takes its width, is shown without a
    // resize event of its own. The viewport also hears of the table's end, after the table's own
    // part is gone: only its own pointer is compared then.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == m_viewport)
        fit();
    return QObject::eventFilter(watched, event);
}
