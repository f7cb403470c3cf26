// The pictures in resources/ are generated: the checked-in files must be exactly what the artwork
// tool writes today, so that a change to the painting code cannot ship with stale pictures (or
// the other way round). The tool paints from a fixed seed, and Qt's encoders give the same bytes
// on Linux and under Windows, so the comparison is byte for byte on both.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestArtwork : public QObject {
    Q_OBJECT

    QTemporaryDir out_;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(out_.isValid());
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromUtf8(QM_ARTWORK_PATH), {out_.path()});
        QVERIFY2(p.waitForFinished(120000), qPrintable(p.errorString()));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void checked_in_file_is_what_the_tool_writes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("icon.ico") << u"icon.ico"_s;
        QTest::newRow("icon.png") << u"icon.png"_s;
        QTest::newRow("background.jpg") << u"background.jpg"_s;
    }

    void checked_in_file_is_what_the_tool_writes()
    {
        QFETCH(QString, name);
        QFile written(out_.filePath(name));
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(written.errorString()));
        QFile checked_in(QString::fromUtf8(QM_RESOURCES_DIR) + u'/' + name);
        QVERIFY2(checked_in.open(QIODevice::ReadOnly), qPrintable(checked_in.errorString()));
        const QByteArray a = written.readAll();
        const QByteArray b = checked_in.readAll();
        qsizetype first = 0;
        while (first < a.size() && first < b.size() && a[first] == b[first])
            ++first;
        QVERIFY2(a == b,
                 qPrintable(u"%1: the tool writes %2 bytes, resources/ holds %3; first "
                            u"difference at byte %4 (run quillmoor-artwork resources)"_s.arg(name)
                                .arg(a.size())
                                .arg(b.size())
                                .arg(first)));
    }
};

QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
