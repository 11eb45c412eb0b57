// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/translationcatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// Only "./Talvik_zh_CN.qm" in the working directory counts; look-alike names next to it must
// neither stand in for it nor hide it.
class TestTranslationCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyTheNamedFileLoads_data();
    void onlyTheNamedFileLoads();

private:
    QString m_previousDir;
};

void TestTranslationCatalogue::init()
{
    // onlyTheNamedFileLoads() moves the whole process into a temporary directory, so the starting
    // directory is kept here, anew for each row.
    m_previousDir = QDir::currentPath();
}

void TestTranslationCatalogue::cleanup()
{
    // Runs after a failed row too. By then the row's QTemporaryDir has been destroyed, so without
    // this step the next row would start in a directory that is gone.
    QDir::setCurrent(m_previousDir);
}

void TestTranslationCatalogue::onlyTheNamedFileLoads_data()
{
    QTest::addColumn<QStringList>("catalogueCopies"); // names the real catalogue is copied to
    QTest::addColumn<QStringList>("junkFiles");       // names holding no catalogue at all
    QTest::addColumn<bool>("loaded");

    const QString named = QStringLiteral("Talvik_zh_CN.qm");
    QTest::newRow("the catalogue") << QStringList{named} << QStringList() << true;
    QTest::newRow("no catalogue") << QStringList() << QStringList() << false;
    // QTranslator::load() by itself also tries shortened names: cut at "_" or ".",
    // "Talvik_zh_CN.qm" leads to "Talvik_zh.qm" and "Talvik.qm". This row and the next two put a
    // real catalogue under such a name, so a fallback would load it and be noticed.
    QTest::newRow("only Talvik.qm")
        << QStringList{QStringLiteral("Talvik.qm")} << QStringList() << false;
    QTest::newRow("only Talvik_zh.qm")
        << QStringList{QStringLiteral("Talvik_zh.qm")} << QStringList() << false;
    QTest::newRow("only a doubled suffix")
        << QStringList{QStringLiteral("Talvik_zh_CN.qm.qm")} << QStringList() << false;
    QTest::newRow("junk with a doubled suffix beside it")
        << QStringList{named} << QStringList{QStringLiteral("Talvik_zh_CN.qm.qm")} << true;
}

void TestTranslationCatalogue::onlyTheNamedFileLoads()
{
    QFETCH(QStringList, catalogueCopies);
    QFETCH(QStringList, junkFiles);
    QFETCH(bool, loaded);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : catalogueCopies)
        QVERIFY(QFile::copy(QStringLiteral(TALVIK_BUILT_CATALOGUE), dir.filePath(name)));
    for (const QString &name : junkFiles) {
        QFile junk(dir.filePath(name));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a catalogue");
    }
    QVERIFY(QDir::setCurrent(dir.path()));

    QTranslator translator;
    QCOMPARE(loadTranslationCatalogue(translator), loaded);
    QCoreApplication::installTranslator(&translator);
    const QString exitText = QCoreApplication::translate("Main", "exit");
    QCoreApplication::removeTranslator(&translator);
    // translate() gives back the source text when no translation is found. With loaded false the
    // text stays "exit" and both sides are true; with loaded true it must differ. This catches a
    // load that reports success but brings no words.
    QCOMPARE(exitText == QStringLiteral("exit"), !loaded);
}

QTEST_GUILESS_MAIN(TestTranslationCatalogue)
#include "tst_translationcatalogue.moc"
