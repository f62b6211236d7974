// The uninstall entry, the registry store behind it, and the lookup of an
// earlier install location.
#include "platform/registrystore.h"
#include "platform/registrystore_linux.h"
#include "platformtest.h"
#include "registerhelper.h"
#include "testenv.h"
#include "utilities.h"

#include <QDir>
#include <QSettings>

namespace {

// Full path of the uninstall key, root hive included, in the form the store's read and write calls
// take; storedValue and the direct writes use it.
const QString UninstallKey =
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela";
// The same key without its hive, as RegisterHelper::readRegValue takes it; the log lines of a
// failed value read end with this text.
const QString UninstallPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela";
// The 32-bit view of the uninstall key; lookupOrder shows it is consulted only after the main key
// gives nothing usable.
const QString WowKey =
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela";

// Reads one value back from the store. Any result other than RegistrySuccess becomes an invalid
// QVariant, so a missing value never compares equal to a stored one, not even to an empty string
// or zero.
QVariant storedValue(const QString &key, const QString &name)
{
    // Filled by the read only on success; otherwise left invalid and discarded.
    QVariant value;
    return Platform::readRegistryValue(key, name, value) == Platform::RegistrySuccess ? value : QVariant();
}

} // namespace

// Checks the uninstall entry's file format, value escaping, atomic replacement, refusal to touch a
// damaged or unwritable store, and the order in which an earlier install location is looked up.
class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so each starts without a
    // store left by an earlier one.
    void init();
    void entryIsWrittenInRegeditFormat();
    void valuesNotWrittenKeepEarlierOnes();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void readRegValue_data();
    void readRegValue();
    void replaceKeepsOldFileWhole();
    void brokenStoreIsNeverOverwritten();
    void emptyStoreTakesAnEntry();
    void unwritableRootWritesNothing();
    void readOnlyRootForUnprivilegedUser();
    void lookupOrder_data();
    void lookupOrder();
    void applicationSettingsNeedAnOrganisation();
    void defaultLocation();
    void programsFolderDefaultsToOpt();
};

void TestRegistration::init()
{
    // Deleting the whole root rather than one file also clears stray files, which
    // replaceKeepsOldFileWhole counts.
    QDir(Platform::registryRoot()).removeRecursively();
}

void TestRegistration::entryIsWrittenInRegeditFormat()
{
    LogCapture log;
    // Arguments are location, version, display name and estimated size; 92170 is picked to check
    // the hex encoding below.
    QVERIFY(RegisterHelper::addInstallerReg("/opt/Games/CloudGameVela/", "1.2.3.4", "维拉云端", 92170));

    // The whole file is compared, so value order and escaping are fixed: quotes inside values
    // become \" and the size is a dword of eight hex digits, 92170 = 0x0001680a.
    QCOMPARE(QString::fromUtf8(readFile(Platform::registryFile())),
             QString("Windows Registry Editor Version 5.00\n"
                     "\n"
                     "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CloudGameVela]\n"
                     "\"DisplayName\"=\"维拉云端\"\n"
                     "\"UninstallString\"=\"\\\"/opt/Games/CloudGameVela/uninstaller.exe\\\"\"\n"
                     "\"DisplayIcon\"=\"\\\"/opt/Games/CloudGameVela/CloudGameVela.exe\\\"\"\n"
                     "\"URLInfoAbout\"=\"https://vela.orvane.com/\"\n"
                     "\"HelpLink\"=\"https://vela.orvane.com/\"\n"
                     "\"Publisher\"=\"Orvane\"\n"
                     "\"InstallLocation\"=\"/opt/Games/CloudGameVela/\"\n"
                     "\"EstimatedSize\"=dword:0001680a\n"
                     "\"DisplayVersion\"=\"1.2.3.4\"\n"));
    // A dword reads back as quint32, not as text.
    QCOMPARE(storedValue(UninstallKey, "EstimatedSize"), QVariant(quint32(92170)));
    // Value names are matched regardless of letter case: "uninstallstring" finds UninstallString.
    QCOMPARE(storedValue(UninstallKey, "uninstallstring").toString(),
             QString("\"/opt/Games/CloudGameVela/uninstaller.exe\""));
    // The success line quotes the key with doubled backslashes, then the location, then true.
    QVERIFY(log.has("\"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\CloudGameVela\" "
                    "\"/opt/Games/CloudGameVela/\" true"));
    // A successful write logs no critical line.
    QVERIFY(log.criticalLines().isEmpty());
}

// An empty version and a size of zero or below leave the stored ones alone while the location is
// still replaced.
void TestRegistration::valuesNotWrittenKeepEarlierOnes()
{
    QVERIFY(RegisterHelper::addInstallerReg("/opt/Old/", "1.0", "维拉云端", 2048));
    LogCapture log;
    // Only the capture made here sees the second call's log lines.
    QVERIFY(RegisterHelper::addInstallerReg("/opt/New/", "", "维拉云端", 0));

    // The skipped size is logged with its value, 0.
    QVERIFY(log.has("++++++++++++++++++++++++++++ EstimatedSize 0 "));
    QCOMPARE(storedValue(UninstallKey, "InstallLocation").toString(), QString("/opt/New/"));
    QCOMPARE(storedValue(UninstallKey, "EstimatedSize"), QVariant(quint32(2048)));
    QCOMPARE(storedValue(UninstallKey, "DisplayVersion").toString(), QString("1.0"));
    // A negative size, -5, is skipped like zero, so 2048 stays.
    QVERIFY(RegisterHelper::addInstallerReg("/opt/New/", "", "维拉云端", -5));
    QCOMPARE(storedValue(UninstallKey, "EstimatedSize"), QVariant(quint32(2048)));
}

// Each row holds text that needs escaping in the store's text format, or a dword at the ends of
// its range.
void TestRegistration::valuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("plain text") << QVariant(QString("D:/Games/"));
    QTest::newRow("quotes and backslashes") << QVariant(QString("\"C:\\Program Files\\a\\\" \\\\"));
    QTest::newRow("line breaks and tabs") << QVariant(QString("one\ntwo\r\n\tthree"));
    QTest::newRow("non-latin") << QVariant(QString("维拉云端 ü"));
    QTest::newRow("empty text") << QVariant(QString(""));
    // Text shaped like a section header must stay inside its value and not open a new key.
    QTest::newRow("text like a section") << QVariant(QString("[HKEY_LOCAL_MACHINE\\x]"));
    // 0xFFFFFFFF checks the dword's upper bound is stored without overflow.
    QTest::newRow("largest number") << QVariant(quint32(0xFFFFFFFF));
    QTest::newRow("zero") << QVariant(quint32(0));
}

void TestRegistration::valuesRoundTrip()
{
    QFETCH(QVariant, value);
    // Writing a neighbour before the value, and another key after it, shows a badly escaped value
    // cannot swallow or split what surrounds it.
    QCOMPARE(Platform::writeRegistryValues(UninstallKey, {{"Before", QString("b")}, {"Value", value}}),
             long(Platform::RegistrySuccess));
    QCOMPARE(Platform::writeRegistryValues(WowKey, {{"After", QString("a")}}), long(Platform::RegistrySuccess));

    QCOMPARE(storedValue(UninstallKey, "Value"), value);
    QCOMPARE(storedValue(UninstallKey, "Before"), QVariant(QString("b")));
    QCOMPARE(storedValue(WowKey, "After"), QVariant(QString("a")));
}

void TestRegistration::readRegValue_data()
{
    // A null stored text means no InstallLocation value is written; logLine is the only line the
    // read may log.
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("value found") << UninstallPath << "/srv/vela/" << "/srv/vela/"
                                 << "got reg val \"/srv/vela/\"";
    // Key paths are matched regardless of letter case too.
    QTest::newRow("key path in other letter case") << UninstallPath.toUpper() << "/srv/vela/" << "/srv/vela/"
                                                   << "got reg val \"/srv/vela/\"";
    // A missing key fails at open with code 2, and the log names only the value.
    QTest::newRow("missing key") << "Software\\Missing" << "/srv/vela/" << ""
                                 << "RegOpenKey failed 2 InstallLocation";
    // The key exists through Publisher, so here the failure comes at the value query, with the key
    // path appended.
    QTest::newRow("missing value") << UninstallPath << QString() << ""
                                   << "RegQueryValueEx failed 2 InstallLocation " + UninstallPath;
    // 259 characters is the longest value returned whole; at 260 the read fails with 234 and
    // yields an empty string.
    QTest::newRow("259 units fit the buffer") << UninstallPath << QString(259, 'x') << QString(259, 'x')
                                              << "got reg val \"" + QString(259, 'x') + "\"";
    QTest::newRow("260 units do not") << UninstallPath << QString(260, 'x') << ""
                                      << "RegQueryValueEx failed 234 InstallLocation " + UninstallPath;
}

void TestRegistration::readRegValue()
{
    QFETCH(QString, keyPath);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QString, logLine);
    // Publisher is always written so the key exists even when InstallLocation is left out.
    const QVector<Platform::RegistryValue> values = {{"Publisher", QString("Orvane")}};
    QCOMPARE(Platform::writeRegistryValues(UninstallKey, stored.isNull() ? values
                                                                         : values + QVector<Platform::RegistryValue>{
                                                                               {"InstallLocation", stored}}),
             long(Platform::RegistrySuccess));

    // Captured after the write so only the read's own lines are compared.
    LogCapture log;
    QCOMPARE(RegisterHelper::readRegValue("InstallLocation", keyPath), expected);
    QCOMPARE(log.lines(), QStringList{logLine});
}

// A reader that opened the store before a write still sees the whole old
// store: the new one replaces it and is never written over it.
void TestRegistration::replaceKeepsOldFileWhole()
{
    QVERIFY(RegisterHelper::addInstallerReg("/opt/Old/", "1.0", "维拉云端", 2048));
    const QByteArray before = readFile(Platform::registryFile());
    // Opened before the second write, so this handle still points at the file as it was.
    QFile reader(Platform::registryFile());
    QVERIFY(reader.open(QIODevice::ReadOnly));

    // A longer location makes the new file larger, so writing over the old one in place would
    // change what the open reader sees.
    QVERIFY(RegisterHelper::addInstallerReg("/opt/Much/Longer/Folder/Than/Before/", "2.0", "维拉云端", 4096));

    // The reader still gets the old bytes, which holds only if the new store takes the old one's
    // name instead of being written into it.
    QCOMPARE(reader.readAll(), before);
    QVERIFY(readFile(Platform::registryFile()).contains("/opt/Much/Longer/Folder/Than/Before/"));
    // No temporary file is left beside the store after the replacement.
    QCOMPARE(folderEntries(Platform::registryRoot()), QStringList{"HKEY_LOCAL_MACHINE.reg"});
}

void TestRegistration::brokenStoreIsNeverOverwritten()
{
    // The last quoted value never closes, so the file cannot be parsed.
    const QByteArray broken = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"unterminated\n";
    QVERIFY(writeFile(Platform::registryFile(), broken));

    LogCapture log;
    const Platform::Result written = RegisterHelper::addInstallerReg("/opt/New/", "1.0", "维拉云端", 10);
    QVERIFY(!written);
    // A store that cannot be parsed fails with code 1009, and the file keeps its bytes.
    QCOMPARE(written.failure().code, 1009L);
    QCOMPARE(readFile(Platform::registryFile()), broken);
    QVERIFY2(log.criticalLines().isEmpty(), "the caller logs the failure it is handed");
    // Reading the same store fails already at open, with the same code.
    QCOMPARE(RegisterHelper::readRegValue("InstallLocation", UninstallPath), QString());
    QVERIFY(log.has("RegOpenKey failed 1009 InstallLocation"));
}

// A zero-byte store used to count as damaged and blocked every later
// registration for good.
void TestRegistration::emptyStoreTakesAnEntry()
{
    // A zero-byte store counts as empty: a read finds nothing and a write adds the entry.
    QVERIFY(writeFile(Platform::registryFile(), QByteArray()));

    QCOMPARE(RegisterHelper::readRegValue("InstallLocation", UninstallPath), QString());
    QVERIFY(RegisterHelper::addInstallerReg("/opt/New/", "1.0", "维拉云端", 10));
    QCOMPARE(RegisterHelper::readRegValue("InstallLocation", UninstallPath), QString("/opt/New/"));
}

void TestRegistration::unwritableRootWritesNothing()
{
    // A plain file in the root's path makes its folder impossible to create.
    const QString blocker = QDir::tempPath() + "/plain-file";
    QVERIFY(writeFile(blocker, "not a folder"));
    const QByteArray root = qgetenv("INSTALLER_REGISTRY_ROOT");
    qputenv("INSTALLER_REGISTRY_ROOT", (blocker + "/registry").toLocal8Bit());
    LogCapture log;
    const bool written = bool(RegisterHelper::addInstallerReg("/opt/New/", "1.0", "维拉云端", 10));
    // Restored before any check, since a failing QVERIFY returns at once and would leave later
    // tests with this root.
    qputenv("INSTALLER_REGISTRY_ROOT", root);

    QVERIFY(!written);
    // The first log line ends with the location and false.
    QVERIFY(log.lines().first().endsWith("\"/opt/New/\" false"));
    // Exactly one critical line, ending with the quoted key.
    QCOMPARE(log.criticalLines().size(), 1);
    QVERIFY(log.criticalLines().first().endsWith(
        "\"HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\CloudGameVela\""));
}

// The store belongs to root; an unprivileged process is told it may not write
// and leaves the earlier entry as it was.
void TestRegistration::readOnlyRootForUnprivilegedUser()
{
    QVERIFY(RegisterHelper::addInstallerReg("/opt/Old/", "1.0", "维拉云端", 2048));
    const QByteArray before = readFile(Platform::registryFile());
    const QString envRoot = QFileInfo(Platform::registryRoot()).absolutePath();
    openToAll(Platform::registryRoot(), envRoot, false);
    openToAll(Platform::registryFile(), envRoot, false);
    const QString helperCopy = envRoot + "/platformhelper";
    QVERIFY(copyExecutable(helperPath(), helperCopy));

    // The helper is run as nobody, so the write must be refused by permissions on a store owned by
    // root.
    const ProcessRun helper = runAsNobody(helperCopy, {"register", "/opt/New/"}, QProcessEnvironment::systemEnvironment());
    QVERIFY(helper.finished);
    const QString &errors = helper.errors;

    // The helper prints the registration's result on standard output and its log on standard
    // error.
    QCOMPARE(helper.output.trimmed(), QString("false"));
    QVERIFY2(errors.contains("\"/opt/New/\" false"), qPrintable(errors));
    // The critical line starts with the full function signature, then the quoted key.
    QVERIFY2(errors.contains("RegisterHelper::addInstallerReg(const QString&, const QString&, const QString&, int) "
                             "\"HKEY_LOCAL_MACHINE\\\\Software"),
             qPrintable(errors));
    // A refused write leaves the earlier entry byte for byte.
    QCOMPARE(readFile(Platform::registryFile()), before);
}

void TestRegistration::lookupOrder_data()
{
    // A null entry is never written; an empty one is written as an empty value.
    QTest::addColumn<QString>("uninstallEntry");
    QTest::addColumn<QString>("wowEntry");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("logLines");

    // A usable value under the main key is taken from the store directly, so no raw read is
    // logged.
    QTest::newRow("uninstall entry, no raw read")
        << "/opt/Games/CloudGameVela/" << "/srv/wow/" << "/opt/Games/CloudGameVela/"
        << QStringList{"getInstallLocation, using native val \"/opt/Games/CloudGameVela/\""};
    QTest::newRow("32-bit view only")
        << QString() << "/srv/wow/" << "/srv/wow/"
        << QStringList{"RegOpenKey failed 2 InstallLocation", "got reg val \"/srv/wow/\"",
                       "getInstallLocation, using API 64 val \"/srv/wow/\""};
    // An empty value under the main key counts as missing, and the 32-bit view is read next.
    QTest::newRow("empty uninstall value falls through")
        << "" << "/srv/wow/" << "/srv/wow/"
        << QStringList{"got reg val \"\"", "got reg val \"/srv/wow/\"",
                       "getInstallLocation, using API 64 val \"/srv/wow/\""};
    // A location is neither trimmed nor given a trailing slash.
    QTest::newRow("only spaces is a location")
        << "   " << QString() << "   " << QStringList{"getInstallLocation, using native val \"   \""};
    QTest::newRow("no trailing slash is kept")
        << "/srv/vela" << QString() << "/srv/vela" << QStringList{"getInstallLocation, using native val \"/srv/vela\""};
    // Both keys fail at open, and with no application settings the result is empty.
    QTest::newRow("nothing registered")
        << QString() << QString() << ""
        << QStringList{"RegOpenKey failed 2 InstallLocation", "RegOpenKey failed 2 InstallLocation"};
}

void TestRegistration::lookupOrder()
{
    QFETCH(QString, uninstallEntry);
    QFETCH(QString, wowEntry);
    QFETCH(QString, expected);
    QFETCH(QStringList, logLines);
    if (!uninstallEntry.isNull())
        Platform::writeRegistryValues(UninstallKey, {{"InstallLocation", uninstallEntry}});
    if (!wowEntry.isNull())
        Platform::writeRegistryValues(WowKey, {{"InstallLocation", wowEntry}});

    // A second round must give the same result and log lines, so nothing from the first lookup is
    // kept between calls.
    for (int round = 0; round < 2; ++round) {
        LogCapture log;
        QCOMPARE(RegisterHelper::getRegisteredInstallLocation(), expected);
        QCOMPARE(log.lines(), logLines);
    }
}

// The installer sets no organisation name, so its own settings are never read.
void TestRegistration::applicationSettingsNeedAnOrganisation()
{
    // With an organisation set, QSettings() opens the application's settings, whose "path" value
    // is used once both keys give nothing.
    QCoreApplication::setOrganizationName("Orvane");
    QSettings().setValue("path", "/srv/compat/");
    {
        LogCapture log;
        QCOMPARE(RegisterHelper::getRegisteredInstallLocation(), QString("/srv/compat/"));
        QCOMPARE(log.lines().last(), QString("getInstallLocation, using compatible val \"/srv/compat/\""));
    }
    QCoreApplication::setOrganizationName(QString());
    LogCapture log;
    QCOMPARE(RegisterHelper::getRegisteredInstallLocation(), QString());
    // Without the organisation the lookup logs no line starting with getInstallLocation at all.
    QVERIFY(log.linesStartingWith("getInstallLocation").isEmpty());
}

void TestRegistration::defaultLocation()
{
    LogCapture log;
    const QString programs = qEnvironmentVariable("INSTALLER_PROGRAMS_DIR");
    // With nothing registered, the location is the programs folder plus CloudGameVela/, taken from
    // INSTALLER_PROGRAMS_DIR.
    QCOMPARE(RegisterHelper::getInstallLocation(), programs + "/CloudGameVela/");
    // The programs folder is logged with a trailing slash added.
    QVERIFY(log.has("Program Path \"" + programs + "/\""));
    QCOMPARE(log.lines().last(), "getInstallLocation, using def val \"" + programs + "/CloudGameVela/\"");
}

void TestRegistration::programsFolderDefaultsToOpt()
{
    const QByteArray programs = qgetenv("INSTALLER_PROGRAMS_DIR");
    qunsetenv("INSTALLER_PROGRAMS_DIR");
    // Called with INSTALLER_PROGRAMS_DIR unset, and the variable is restored before the check so
    // later tests still see it.
    const QString path = getProgramPath();
    qputenv("INSTALLER_PROGRAMS_DIR", programs);
    QCOMPARE(path, QString("/opt/"));
}

INSTALLER_TEST_MAIN(TestRegistration)
#include "tst_registration.moc"
