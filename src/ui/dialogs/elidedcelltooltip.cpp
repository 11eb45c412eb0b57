// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/elidedcelltooltip.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

// Answers a view's tooltip request by measuring the cell under the pointer: the cell's style
// option is filled from the model, isCellTextElided() compares its text with the room the style
// gives it, and the full text is shown only when it does not fit.
ElidedCellToolTip::ElidedCellToolTip(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

bool ElidedCellToolTip::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (isCellTextElided(cell)) {
        QToolTip::showText(event->globalPos(), cell.text, view->viewport(), option.rect);
    } else {
        // Removes a tip that may still be showing for another cell.
        QToolTip::hideText();
    }
    return true;
}

bool isCellTextElided(const QStyleOptionViewItem &option)
{
    if (option.text.isEmpty()) {
        return false;
    }
    const QStyle *style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
    // The margin the common style keeps on each side of an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    // With a focus margin of 2, margin is 3: a 100 pixel rectangle leaves 94, so a text 95 wide
    // counts as elided and one 94 wide does not.
    return option.fontMetrics.horizontalAdvance(option.text) > textRect.width() - 2 * margin;
}
