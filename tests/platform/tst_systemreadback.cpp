// What the Windows back ends leave, read back through the system's own
// interfaces rather than through the code that wrote it: registry values
// with the registry functions, shortcuts through the shell's link object,
// the version resource with the version-information functions held against
// the project's own PE reader on the same files, the instance lock from
// another process (the real installer) and the running launchers by name.
#include "files.h"
#include "logcapture.h"
#include "processes.h"
#include "testenv.h"

#include "platform/fileversion.h"
#include "platform/instancelock.h"
#include "platform/peversion.h"
#include "platform/registrystore.h"
#include "platform/specialfolders.h"
#include "utilities.h"

#include <QDir>

#include <memory>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// A value of a key below HKEY_LOCAL_MACHINE as the registry functions give
// it, in the 64-bit view: a string, a number, or a null variant when absent.
QVariant systemRegistryValue(const QString &subKey, const QString &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(subKey), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return QVariant();
    DWORD type = 0;
    DWORD size = 0;
    QByteArray data;
    LSTATUS read = RegQueryValueExW(key, wide(name), nullptr, &type, nullptr, &size);
    if (read == ERROR_SUCCESS) {
        data.resize(int(size));
        read = RegQueryValueExW(key, wide(name), nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
    }
    RegCloseKey(key);
    if (read != ERROR_SUCCESS)
        return QVariant();
    if (type == REG_DWORD && size == sizeof(DWORD))
        return QVariant(quint32(*reinterpret_cast<const DWORD *>(data.constData())));
    if (type != REG_SZ)
        return QVariant(QString("(type %1)").arg(type));
    // The stored size counts the terminator, when the writer stored one.
    QString text = QString::fromWCharArray(reinterpret_cast<const wchar_t *>(data.constData()), int(size / 2));
    while (text.endsWith(QChar('\0')))
        text.chop(1);
    return text;
}

bool systemRegistryKeyExists(const QString &subKey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(subKey), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Where the shell's link object says a link leads: "target|working folder",
// or "unreadable: reason".
QString shellLinkTarget(const QString &linkPath)
{
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return "unreadable: no shell link object";
    std::unique_ptr<IShellLinkW, void (*)(IShellLinkW *)> held(link, [](IShellLinkW *l) { l->Release(); });
    IPersistFile *file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))))
        return "unreadable: no IPersistFile";
    const HRESULT loaded = file->Load(wide(QDir::toNativeSeparators(linkPath)), STGM_READ);
    file->Release();
    if (FAILED(loaded))
        return "unreadable: cannot load " + linkPath;
    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    return QDir::fromNativeSeparators(QString::fromWCharArray(target)) + "|"
        + QDir::fromNativeSeparators(QString::fromWCharArray(folder));
}

// The first translation of a version resource as "040904b0", from its raw
// translation table.
QString firstTranslation(const QByteArray &table)
{
    if (table.size() < 4)
        return QString();
    const auto *words = reinterpret_cast<const quint16 *>(table.constData());
    return QString("%1%2").arg(words[0], 4, 16, QChar('0')).arg(words[1], 4, 16, QChar('0'));
}

} // namespace

class TestSystemReadBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registryValuesAsTheSystemReadsThem();
    void shortcutsAsTheShellReadsThem();
    void versionResourceAsTheSystemReadsIt_data();
    void versionResourceAsTheSystemReadsIt();
    void instanceLockSeenByTheInstaller();
    void runningLaunchersByName();
};

void TestSystemReadBack::initTestCase()
{
    QVERIFY(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
}

void TestSystemReadBack::cleanupTestCase()
{
    CoUninitialize();
}

// Texts outside ASCII and numbers arrive as the registry's own types; a
// replaced key holds exactly its new values; a removed key is gone.
void TestSystemReadBack::registryValuesAsTheSystemReadsThem()
{
    const QString subKey = "Software\\CloudGameVelaTests\\ReadBack";
    const QString key = "HKEY_LOCAL_MACHINE\\" + subKey;
    Platform::replaceRegistryKey(key, nullptr);
    const QString chinese = QString::fromUtf8("C:\\维拉 测试\\游戏");
    QCOMPARE(Platform::writeRegistryValues(key, {{"InstallLocation", chinese}, {"EstimatedSize", quint32(92160)},
                                                 {"NoModify", quint32(1)}}),
             long(Platform::RegistrySuccess));
    QCOMPARE(systemRegistryValue(subKey, "InstallLocation"), QVariant(chinese));
    QCOMPARE(systemRegistryValue(subKey, "EstimatedSize"), QVariant(quint32(92160)));
    QCOMPARE(systemRegistryValue(subKey, "installlocation"), QVariant(chinese));

    const QVector<Platform::RegistryValue> replacement = {{"DisplayVersion", QString("1.0.0")}};
    QCOMPARE(Platform::replaceRegistryKey(key, &replacement), long(Platform::RegistrySuccess));
    QCOMPARE(systemRegistryValue(subKey, "DisplayVersion"), QVariant(QString("1.0.0")));
    QVERIFY(systemRegistryValue(subKey, "InstallLocation").isNull());
    QVERIFY(systemRegistryValue(subKey, "EstimatedSize").isNull());

    QCOMPARE(Platform::replaceRegistryKey(key, nullptr), long(Platform::RegistrySuccess));
    QVERIFY(!systemRegistryKeyExists(subKey));
}

// The links the installer makes lead, as the shell reads them, to the
// launcher and start in its folder; made again, the one link is replaced.
void TestSystemReadBack::shortcutsAsTheShellReadsThem()
{
    const QString folder = freshTestFolder() + QString::fromUtf8("/维拉 游戏");
    const QString target = folder + "/CloudGameVela.exe";
    QVERIFY(copyExecutable(SLEEPER_BIN, target));
    const QString name = QString::fromUtf8("维拉云端测试");
    const QString expected = target + "|" + folder;
    const QString desktopLink = Platform::desktopFolder() + "/" + name + ".lnk";
    QFile::remove(desktopLink);

    QVERIFY(Utilities::addDesktopPath(target, name));
    QCOMPARE(shellLinkTarget(desktopLink), expected);
    QVERIFY(Utilities::addDesktopPath(target, name));
    QCOMPARE(shellLinkTarget(desktopLink), expected);
    QCOMPARE(QDir(Platform::desktopFolder()).entryList({name + "*"}, QDir::Files), QStringList{name + ".lnk"});
    QVERIFY(QFile::remove(desktopLink));
}

void TestSystemReadBack::versionResourceAsTheSystemReadsIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("installer.exe") << QString(INSTALLER_BIN);
    QTest::newRow("the demo launcher") << QString(LAUNCHER_BIN);
    QTest::newRow("a program without a version resource") << QString(SLEEPER_BIN);
    const QDir fixtures(PE_FIXTURE_DIR);
    for (const QString &fixture : fixtures.entryList({"*.dll"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(fixture)) << fixtures.filePath(fixture);
}

// The system's version-information functions and the PE reader (the Linux
// back end) give the same answers on the same file: whether there is a
// resource, its translation table, the first translation's FileVersion and
// the fixed part.
void TestSystemReadBack::versionResourceAsTheSystemReadsIt()
{
    QFETCH(QString, path);
    const quint32 systemSize = Platform::fileVersionInfoSize(path);
    const quint32 readerSize = PeVersion::fileVersionInfoSize(path);
    QCOMPARE(readerSize > 0, systemSize > 0);
    if (systemSize == 0)
        return;
    QByteArray systemBlock;
    QByteArray readerBlock;
    QVERIFY(Platform::fileVersionInfo(path, systemSize, systemBlock));
    QVERIFY(PeVersion::fileVersionInfo(path, readerSize, readerBlock));

    const auto bothRead = [&](const QString &subBlock) {
        QByteArray fromSystem;
        QByteArray fromReader;
        const bool systemFound = Platform::queryVersionValue(systemBlock, subBlock, fromSystem);
        const bool readerFound = PeVersion::queryVersionValue(readerBlock, subBlock, fromReader);
        return qMakePair(systemFound ? fromSystem : QByteArray("(none)"),
                         readerFound ? fromReader : QByteArray("(none)"));
    };
    const auto fixed = bothRead("\\");
    QCOMPARE(fixed.second.toHex(), fixed.first.toHex());
    const auto translations = bothRead("\\VarFileInfo\\Translation");
    QCOMPARE(translations.second.toHex(), translations.first.toHex());
    const QString translation = firstTranslation(translations.first);
    if (translation.isEmpty())
        return;
    const auto version = bothRead("\\StringFileInfo\\" + translation + "\\FileVersion");
    QCOMPARE(version.second.toHex(), version.first.toHex());
}

// The installer started while another instance holds the machine-wide lock
// installs nothing and says so; once the lock is given up, it can be taken.
void TestSystemReadBack::instanceLockSeenByTheInstaller()
{
    const QString destination = freshTestFolder() + "/destination";
    QVERIFY(QDir().mkpath(destination));
    {
        Platform::InstanceLock held;
        QCOMPARE(held.open("VelaIninstallMutex"), Platform::InstanceLock::State::Taken);
        const ProcessRun second = runProcess(INSTALLER_BIN, {"-u", "-d", destination});
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, -1);
        QVERIFY2(second.errors.contains("another installer is running"), qPrintable(second.errors + second.output));
        QCOMPARE(folderEntries(destination), QStringList());
        QVERIFY2(readLog().contains("duplicate instance"), qPrintable(readLog()));
    }
    Platform::InstanceLock again;
    QCOMPARE(again.open("VelaIninstallMutex"), Platform::InstanceLock::State::Taken);
}

// Every running program of the launcher's file name counts, in any letter
// case and wherever it was started from; a longer name does not.
void TestSystemReadBack::runningLaunchersByName()
{
    const QString name = QString("CloudGameVela-%1.exe").arg(QCoreApplication::applicationPid());
    const QString folder = freshTestFolder();
    QCOMPARE(Utilities::getRunningAppCount(name), 0);
    std::unique_ptr<NamedProcess> first(new NamedProcess(folder + "/one/" + name));
    NamedProcess otherCase(folder + "/two/" + name.toLower().replace(".exe", ".EXE"));
    NamedProcess longerName(folder + "/three/" + name + ".bak");
    QVERIFY(first->isRunning() && otherCase.isRunning() && longerName.isRunning());

    LogCapture log;
    QCOMPARE(Utilities::getRunningAppCount(name), 2);
    QCOMPARE(log.lines(), QStringList{"check single instance 2"});
    first.reset();
    QCOMPARE(Utilities::getRunningAppCount(name.toUpper()), 1);
}

INSTALLER_TEST_MAIN(TestSystemReadBack)
#include "tst_systemreadback.moc"
