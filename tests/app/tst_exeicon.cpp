// The icon Explorer and the task bar show for Quillmoor.exe: the first icon group among the
// executable's resources, whose images must be those of resources/icon.ico, byte for byte.
// Windows only: it reads the resources through the system's loader.

#include <QFile>
#include <QTest>

#include <windows.h>

namespace {

// One image of an icon: its width and height as the directory gives them (0 means 256) and its
// bytes.
struct IconImage {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};

quint32 le(const QByteArray& b, qsizetype at, int size)
{
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The images of an .ico file; empty when it is malformed.
QList<IconImage> ico_images(const QByteArray& ico)
{
    QList<IconImage> out;
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1)
        return {};
    const int count = int(le(ico, 4, 2));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * qsizetype(i);
        if (entry + 16 > ico.size())
            return {};
        const quint32 size = le(ico, entry + 8, 4);
        const quint32 offset = le(ico, entry + 12, 4);
        if (qsizetype(offset) + qsizetype(size) > ico.size())
            return {};
        out.append({quint8(ico.at(entry)), quint8(ico.at(entry + 1)), ico.mid(offset, size)});
    }
    return out;
}

QByteArray resource_bytes(HMODULE module, LPCWSTR type, LPCWSTR name)
{
    const HRSRC found = FindResourceW(module, name, type);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return QByteArray(static_cast<const char*>(data), qsizetype(SizeofResource(module, found)));
}

BOOL CALLBACK take_first(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    auto* first = reinterpret_cast<QString*>(found);
    *first = IS_INTRESOURCE(name) ? QStringLiteral("#%1").arg(quintptr(name))
                                  : QString::fromWCharArray(name);
    return FALSE;  // the first is the one Windows shows
}

// The images of the executable's first icon group, through the group's directory (14 bytes an
// entry, the last two the id of the RT_ICON resource holding the image).
QList<IconImage> exe_icon_images(HMODULE exe)
{
    QString first;
    EnumResourceNamesW(exe, RT_GROUP_ICON, take_first, reinterpret_cast<LONG_PTR>(&first));
    if (first.isEmpty())
        return {};
    const std::wstring name = first.toStdWString();
    const QByteArray dir = resource_bytes(exe, RT_GROUP_ICON, name.c_str());
    if (dir.size() < 6 || le(dir, 2, 2) != 1)
        return {};
    QList<IconImage> out;
    const int count = int(le(dir, 4, 2));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 14 * qsizetype(i);
        if (entry + 14 > dir.size())
            return {};
        const WORD id = WORD(le(dir, entry + 12, 2));
        out.append({quint8(dir.at(entry)), quint8(dir.at(entry + 1)),
                    resource_bytes(exe, RT_ICON, MAKEINTRESOURCEW(id))});
    }
    return out;
}

}  // namespace

class TestExeIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exeCarriesTheCheckedInIcon()
    {
        QFile ico(QString::fromUtf8(QM_ICON_PATH));
        QVERIFY2(ico.open(QIODevice::ReadOnly), qPrintable(ico.errorString()));
        const QList<IconImage> expected = ico_images(ico.readAll());
        QVERIFY(!expected.isEmpty());

        const std::wstring path = QString::fromUtf8(QM_EXE_PATH).toStdWString();
        const HMODULE exe = LoadLibraryExW(
            path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        QVERIFY2(exe, QM_EXE_PATH);
        const QList<IconImage> got = exe_icon_images(exe);
        FreeLibrary(exe);

        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            const int side = expected[i].width == 0 ? 256 : expected[i].width;
            const QByteArray which = "the image of " + QByteArray::number(side) + " pixels";
            QVERIFY2(got[i].width == expected[i].width && got[i].height == expected[i].height,
                     which.constData());
            QVERIFY2(got[i].bytes == expected[i].bytes, which.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestExeIcon)
#include "tst_exeicon.moc"
