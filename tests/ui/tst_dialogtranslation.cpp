// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefdialog.h"
#include "printerdialog.h"
#include "printerdirectdialog.h"
#include "userdialog.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <memory>

// Shows every text looked up in the context "Main" as "[key]"; a text looked up in any other
// context, or not at all, shows unmarked.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        if (qstrcmp(context, "Main") != 0)
            return QString();
        return QLatin1Char('[') + QString::fromUtf8(sourceText) + QLatin1Char(']');
    }
    bool isEmpty() const override { return false; }
};

class TestDialogTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsComeFromTheCatalogue_data();
    void textsComeFromTheCatalogue();

private:
    QTemporaryDir m_home;
    MarkingTranslator m_translator;
};

// Every text the dialog shows: title, labels, buttons and table headers.
static QStringList shownTexts(QDialog *dialog)
{
    QStringList texts{dialog->windowTitle()};
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        texts.append(button->text());
    for (QTableView *table : dialog->findChildren<QTableView *>()) {
        for (int column = 0; column < table->model()->columnCount(); ++column)
            texts.append(table->model()->headerData(column, Qt::Horizontal).toString());
    }
    texts.sort();
    return texts;
}

void TestDialogTranslation::initTestCase()
{
    // The direct-printer dialog reads the settings file: keep it to the temporary directory,
    // where there is none, so its query fails at once.
    QVERIFY(m_home.isValid());
    qputenv("USER", QByteArray("../") + QFile::encodeName(m_home.path().mid(1)));
    QCoreApplication::installTranslator(&m_translator);
}

void TestDialogTranslation::cleanupTestCase()
{
    QCoreApplication::removeTranslator(&m_translator);
}

static QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

void TestDialogTranslation::textsComeFromTheCatalogue_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("preference") << 0 << words("[cancel] [ok] [preference] [serverurl]");
    QTest::newRow("sign-in") << 1 << words("[cancel] [ok] [password] [signin] [username]");
    // "HTTPS" and "IP" are never translated.
    QTest::newRow("printer") << 2
                             << words("HTTPS IP [cancel] [directoutputdevice] [ok] [port] "
                                      "[printerinfo]");
    QTest::newRow("direct printer")
        << 3 << words("IP [brand] [cancel] [devicename] [directprinter] [ok]");
}

void TestDialogTranslation::textsComeFromTheCatalogue()
{
    QFETCH(int, which);
    QFETCH(QStringList, texts);

    std::unique_ptr<QDialog> dialog;
    switch (which) {
    case 0:
        dialog = std::make_unique<PrefDialog>();
        break;
    case 1:
        dialog = std::make_unique<UserDialog>();
        break;
    case 2:
        dialog = std::make_unique<PrinterDialog>();
        break;
    default:
        dialog = std::make_unique<PrinterDirectDialog>();
        break;
    }
    QCOMPARE(shownTexts(dialog.get()), texts);
    // No meta-object of its own: the dialogs are plain QDialogs to the toolkit.
    QCOMPARE(dialog->metaObject(), &QDialog::staticMetaObject);
}

QTEST_MAIN(TestDialogTranslation)
#include "tst_dialogtranslation.moc"
