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
// Which font sizes make a text too wide for one line while two lines still fit the cell
// depends on the screen and the fonts at hand (Qt 5's offscreen screen has 100 dpi, Qt 6's
// 96; the Chinese glyphs come from whichever fallback font is installed, with its own line
// height), so the test finds them from the text's own measurements: every size at which the
// text does not fit one line of the cell but fits two lines broken by hand.
class TestFormLabels : public QObject
{
    Q_OBJECT

private slots:
    void longTextWrapsInsideTheCell();
};

namespace {

// Whether the text, broken onto two lines somewhere (Chinese breaks between any two
// characters), fits the size.
bool twoLinesFit(const QFontMetrics &metrics, const QString &text, const QSize &size)
{
    for (int at = 1; at < text.size(); ++at) {
        const QString lines = text.left(at) + QLatin1Char('\n') + text.mid(at);
        const QRect used = metrics.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2),
                                                Qt::AlignLeft | Qt::AlignTop, lines);
        if (used.width() <= size.width() && used.height() <= size.height())
            return true;
    }
    return false;
}

} // namespace

void TestFormLabels::longTextWrapsInsideTheCell()
{
    // The catalogue's longest labels.
    const QStringList texts{QStringLiteral("直接输出设备"), QStringLiteral("服务器地址")};
    int wrapped = 0;
    for (const QString &text : texts) {
        for (int pointSize = 6; pointSize <= 30; ++pointSize) {
            std::unique_ptr<QLineEdit> field(new QLineEdit);
            std::unique_ptr<QHBoxLayout> row(makeFormRow(text, field.get()));
            std::unique_ptr<QLabel> label(qobject_cast<QLabel *>(row->itemAt(0)->widget()));
            QVERIFY(label);
            QFont font = label->font();
            font.setPointSize(pointSize);
            label->setFont(font);
            const QString where = text + QStringLiteral(", %1 pt").arg(pointSize);

            QCOMPARE(label->minimumSize(), QSize(100, 50));
            QCOMPARE(label->maximumSize(), QSize(100, 50));
            const QFontMetrics metrics(label->font());
            const QRect cell = label->contentsRect();
            // One line holds it, or no two lines could.
            if (metrics.horizontalAdvance(text) <= cell.width() ||
                !twoLinesFit(metrics, text, cell.size()))
                continue;
            ++wrapped;

            // The label itself lays the text out on more than one line, inside the cell.
            QVERIFY(label->wordWrap());
            const int oneLine = metrics.boundingRect(text).height();
            const int height = label->heightForWidth(100);
            QVERIFY2(
                height > oneLine && height <= 50,
                qPrintable(where + QStringLiteral(": %1, one line %2").arg(height).arg(oneLine)));
            // Every line of the wrapped text fits the cell, so no character is lost.
            const QRect used =
                metrics.boundingRect(QRect(0, 0, cell.width(), INT_MAX),
                                     int(label->alignment()) | Qt::TextWordWrap, text);
            QVERIFY2(used.width() <= cell.width(),
                     qPrintable(where + QStringLiteral(": %1").arg(used.width())));
            QVERIFY2(used.height() <= cell.height(),
                     qPrintable(where + QStringLiteral(": %1").arg(used.height())));
        }
    }
    // Some size of some label needed the second line: the wrapping was seen at work.
    QVERIFY(wrapped > 0);
    qInfo("%d sizes wrapped", wrapped);
}

QTEST_MAIN(TestFormLabels)
#include "tst_formlabels.moc"
