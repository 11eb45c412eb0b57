// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/dialoglayout.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <climits>
#include <memory>

// The 100 x 50 label cells of the form rows keep texts whole: a text wider than the cell
// wraps onto a second line, and the cell keeps its size.
class TestFormLabels : public QObject
{
    Q_OBJECT

private slots:
    void longTextWrapsInsideTheCell_data();
    void longTextWrapsInsideTheCell();
};

void TestFormLabels::longTextWrapsInsideTheCell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");

    // The catalogue's longest labels, at sizes where one line no longer holds them. From
    // 16 pt up two lines are taller than the cell.
    QTest::newRow("directoutputdevice, 14 pt") << QStringLiteral("直接输出设备") << 14;
    QTest::newRow("directoutputdevice, 15 pt") << QStringLiteral("直接输出设备") << 15;
    QTest::newRow("serverurl, 15 pt") << QStringLiteral("服务器地址") << 15;
}

void TestFormLabels::longTextWrapsInsideTheCell()
{
    QFETCH(QString, text);
    QFETCH(int, pointSize);

    std::unique_ptr<QLineEdit> field(new QLineEdit);
    std::unique_ptr<QHBoxLayout> row(makeFormRow(text, field.get()));
    std::unique_ptr<QLabel> label(qobject_cast<QLabel *>(row->itemAt(0)->widget()));
    QVERIFY(label);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);

    QCOMPARE(label->minimumSize(), QSize(100, 50));
    QCOMPARE(label->maximumSize(), QSize(100, 50));
    const QFontMetrics metrics(label->font());
    // Without wrapping this text would be cut.
    QVERIFY(metrics.horizontalAdvance(text) > label->contentsRect().width());

    // A label that does not wrap has no height for a width at all.
    const int height = label->heightForWidth(100);
    QVERIFY(height > 0 && height <= 50);
    // Every line of the wrapped text fits the cell, so no character is lost.
    const QRect used = metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), INT_MAX),
                                            int(label->alignment()) | Qt::TextWordWrap, text);
    QVERIFY2(used.width() <= label->contentsRect().width(),
             qPrintable(QString::number(used.width())));
    QVERIFY2(used.height() <= label->contentsRect().height(),
             qPrintable(QString::number(used.height())));
}

QTEST_MAIN(TestFormLabels)
#include "tst_formlabels.moc"
