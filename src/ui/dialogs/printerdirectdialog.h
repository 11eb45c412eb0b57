// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/directprinterinfo.h"
#include "ui/windows/typingstart.h"

#include <QDialog>
#include <QList>
#include <QString>

class QStandardItemModel;
class QTableView;

// Lists the quota service's direct output devices; the constructor runs the query.
class PrinterDirectDialog : public QDialog, public TypingStart
{
public:
    // Asks the quota service of `serverUrl` for its devices.
    explicit PrinterDirectDialog(QString serverUrl = QString(), QWidget *parent = nullptr);
    ~PrinterDirectDialog() override;

    // The chosen device as compact JSON ("brand", "deviceName", "ip"); empty when none.
    void getPrinterDirectResult(QString &directInfo);

    // The device table: the arrows choose a device, Return takes it.
    QWidget *typingStart() const override;

private:
    QTableView *m_table;
    QStandardItemModel *m_model;
    QList<DirectPrinterInfo> m_devices;
};
