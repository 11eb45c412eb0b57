// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/settingsfile.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/dialogs/userdialog.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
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
    SettingsFile m_file;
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

// What a screen reader says for each input, in the order Tab visits them: its accessible name,
// and its description where it has one.
static QStringList inputNames(QDialog *dialog)
{
    QStringList names;
    for (QWidget *w = dialog->nextInFocusChain(); w != dialog; w = w->nextInFocusChain()) {
        if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QCheckBox *>(w) &&
            !qobject_cast<QTableView *>(w))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
        QString name = accessible->text(QAccessible::Name);
        const QString description = accessible->text(QAccessible::Description);
        if (!description.isEmpty())
            name += QLatin1Char('/') + description;
        names.append(name);
    }
    return names;
}

// The labels each input is linked to, as the label's buddy.
static QStringList buddyLabels(QDialog *dialog)
{
    QStringList texts;
    for (QWidget *w = dialog->nextInFocusChain(); w != dialog; w = w->nextInFocusChain()) {
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->buddy() == w)
                texts.append(label->text());
        }
    }
    return texts;
}

void TestDialogTranslation::initTestCase()
{
    // The direct-printer dialog reads the settings file: keep it to the temporary directory,
    // where there is none, so its query fails at once.
    QVERIFY(m_file.isValid());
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
    QTest::addColumn<QStringList>("names");
    // The toolkit reads an example placeholder as the field's description, after its name.
    QTest::newRow("preference") << 0 << words("[cancel] [ok] [preference] [serverurl]")
                                << words("[serverurl]/http://192.168.1.10");
    QTest::newRow("sign-in") << 1 << words("[cancel] [ok] [password] [signin] [username]")
                             << words("[username] [password]");
    // "HTTPS" and "IP" are never translated.
    QTest::newRow("printer") << 2
                             << words("HTTPS IP [cancel] [directoutputdevice] [ok] [port] "
                                      "[printerinfo]")
                             << words("HTTPS IP/192.168.1.20 [port]/8077 [directoutputdevice]");
    // The table has no label of its own: it is named after the window.
    QTest::newRow("direct printer")
        << 3 << words("IP [brand] [cancel] [devicename] [directprinter] [ok]")
        << words("[directprinter]");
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
    // Each input is named after the label beside it, as translated, and linked to it.
    QFETCH(QStringList, names);
    QCOMPARE(inputNames(dialog.get()), names);
    if (which != 3) {
        QStringList labels = names;
        for (QString &name : labels)
            name = name.section(QLatin1Char('/'), 0, 0);
        QCOMPARE(buddyLabels(dialog.get()), labels);
    }
    // No meta-object of its own: the dialogs are plain QDialogs to the toolkit.
    QCOMPARE(dialog->metaObject(), &QDialog::staticMetaObject);
}

QTEST_MAIN(TestDialogTranslation)
#include "tst_dialogtranslation.moc"
