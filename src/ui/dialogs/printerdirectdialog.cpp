// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/printerdirectdialog.h"

#include "core/directprinterquery.h"
#include "core/util.h"
#include "ui/dialogs/dialoglayout.h"
#include "ui/dialogs/elidedcelltooltip.h"
#include "ui/dialogs/fillingcolumns.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QJsonObject>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

PrinterDirectDialog::PrinterDirectDialog(QString serverUrl, QWidget *parent)
    : QDialog(parent)
    , m_table(new QTableView)
    , m_model(new QStandardItemModel(0, 3, this))
{
    setWindowTitle(QCoreApplication::translate("Main", "directprinter"));

    m_model->setHorizontalHeaderLabels({QCoreApplication::translate("Main", "brand"),
                                        QCoreApplication::translate("Main", "devicename"),
                                        QStringLiteral("IP")});
    m_table->setModel(m_model);
    m_table->setFixedSize(360, 400);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setItemDelegate(new ElidedCellToolTip(m_table));
    // The address tells two devices apart: it is the column served first.
    auto *columns = new FillingColumns(m_table, 2);
    // No label stands beside the table; the window's title says what it lists.
    m_table->setAccessibleName(windowTitle());

    auto *tableRow = new QHBoxLayout;
    tableRow->addStretch();
    tableRow->addWidget(m_table);

    QVBoxLayout *mainLayout = makeDialogLayout();
    mainLayout->addLayout(tableRow);
    mainLayout->addLayout(makeOkCancelRow(this));
    setLayout(mainLayout);

    qInfo() << "server url: " << serverUrl;
    m_devices = loadDirectPrinter(serverUrl);
    for (const DirectPrinterInfo &device : std::as_const(m_devices)) {
        m_model->appendRow({new QStandardItem(device.brand), new QStandardItem(device.deviceName),
                            new QStandardItem(device.ip)});
    }
    columns->fit();
    m_table->clearSelection();
}

PrinterDirectDialog::~PrinterDirectDialog() = default;

void PrinterDirectDialog::getPrinterDirectResult(QString &directInfo)
{
    // An empty result means no choice, and PrinterDialog then unchecks its direct output box.
    directInfo.clear();
    // A cell can be current without being selected, so the current row alone does not prove a
    // choice.
    if (!m_table->selectionModel()->hasSelection())
        return;

    const int row = m_table->currentIndex().row();
    qInfo() << "Selected row:" << row;
    // An invalid index has row -1.
    if (row < 0 || row >= m_devices.size())
        return;

    // From the record the service sent, not from the cells, which the user can edit.
    const DirectPrinterInfo &device = m_devices.at(row);
    // PrinterDialog reads "deviceName" back from this text for its label, so the key must stay the
    // same in both places.
    QJsonObject object;
    object.insert(QStringLiteral("brand"), device.brand);
    object.insert(QStringLiteral("deviceName"), device.deviceName);
    object.insert(QStringLiteral("ip"), device.ip);
    directInfo = jsonObjectToJsonStr(object);
}

QWidget *PrinterDirectDialog::typingStart() const
{
    return m_table;
}
