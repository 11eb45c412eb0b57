// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

class QStyleOptionViewItem;

// Draws cells as the toolkit does, and shows the full text of a cell that is too narrow for
// it as a tooltip: the device list keeps the toolkit's column widths, and a wide font then
// elides the address.
class ElidedCellToolTip : public QStyledItemDelegate
{
public:
    explicit ElidedCellToolTip(QObject *parent = nullptr);

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

// Whether the cell's text is cut short where the style draws it; the option is initialised
// for the cell.
bool isCellTextElided(const QStyleOptionViewItem &option);
