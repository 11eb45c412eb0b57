// SPDX-License-Identifier: GPL-3.0-or-later
// The device list's columns across the table's whole width.
#pragma once

#include <QObject>
#include <QVector>

class QTableView;
class QWidget;

// The column widths for a table `available` pixels wide: every column starts at the toolkit's
// `defaultWidth`. The column `servedFirst` grows towards its `needed` width first: from the width
// left over, then, while it is still cut, from what the other columns' texts leave free, and
// last from the other columns themselves, from the right, down to `minimumWidth`. Then the
// other columns grow towards theirs from left to right, as far as the width holds; what is left
// goes to the last column.
QVector<int> fillingColumnWidths(const QVector<int> &needed, int defaultWidth, int minimumWidth,
                                 int available, int servedFirst);

// Keeps the columns of `table` at fillingColumnWidths() of its viewport, measured by the
// cells' and headers' own size hints, whenever the viewport's width changes.
class FillingColumns : public QObject
{
public:
    FillingColumns(QTableView *table, int servedFirst);

    void fit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *m_table;
    QWidget *m_viewport;
    int m_servedFirst;
};
