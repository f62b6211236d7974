// Faults met in the package folder: damaged packages, what lies beside the
// package (the user's files, planted log links, links to folders), hostile
// launcher files, payloads installed as they were packed, and what
// make-package refuses.
// Each row checks the exit code, the log line that explains it, the
// destination, the registry store and the shortcuts; the fixture checks that
// nothing outside the test's own folders changed.

#include "faultfixture.h"

namespace {

template <typename T>
void putLittleEndian(QByteArray &bytes, int offset, T value)
{
    const T stored = qToLittleEndian(value);
    bytes.replace(offset, int(sizeof stored), reinterpret_cast<const char *>(&stored), int(sizeof stored));
}

QByteArray dosHeader(quint32 peOffset)
{
    QByteArray header(64, '\0');
    header[0] = 'M';
    header[1] = 'Z';
    putLittleEndian<quint32>(header, 0x3C, peOffset);
    return header;
}

// A PE32+ header that claims 65535 sections and a resource directory at the
// very end of the address space, with nothing behind it.
QByteArray outOfRangePe()
{
    QByteArray coff(20, '\0');
    putLittleEndian<quint16>(coff, 0, 0x8664);             // machine
    putLittleEndian<quint16>(coff, 2, 0xFFFF);             // sections
    putLittleEndian<quint16>(coff, 16, 0xF0);              // optional header size
    QByteArray optional(0xF0, '\0');
    putLittleEndian<quint16>(optional, 0, 0x20B);          // PE32+
    putLittleEndian<quint32>(optional, 108, 0xFFFFFFFF);   // directory count
    putLittleEndian<quint32>(optional, 128, 0xFFFFFFF0);   // resource address
    putLittleEndian<quint32>(optional, 132, 0xFFFFFFFF);   // resource size
    return dosHeader(64) + QByteArray("PE\0\0", 4) + coff + optional;
}

} // namespace

class TestFaultsPackage : public FaultFixture
{
    Q_OBJECT

private slots:
    void damagedPackage_data();
    void damagedPackage();
    void plantedLogLink_data();
    void plantedLogLink();
    void foreignFilesBesideThePackage();
    void payloadInstalledAsPacked();
    void hostileLauncher_data();
    void hostileLauncher();
    void packaging_data();
    void packaging();
};

// ---- silent install from a damaged package ----

void TestFaultsPackage::damagedPackage_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("said"); // on the terminal; "<package>" stands for the package folder
    const QString unpackFailed = "void Unpacker::onFinished()";
    const QString unpackRefused = "cannot unpack <package>: 7za.exe ended with exit code 2";
    const QString noArchiver = "cannot start <package>/7za.exe: the package has no archiver that can run";
    QTest::newRow("corrupt archive") << Damage::CorruptArchive << unpackFailed << unpackRefused;
    QTest::newRow("truncated archive") << Damage::TruncatedArchive << unpackFailed << unpackRefused;
    QTest::newRow("missing archive") << Damage::MissingArchive << unpackFailed << unpackRefused;
    QTest::newRow("missing archiver") << Damage::MissingArchiver << "cannot start" << noArchiver;
    QTest::newRow("archiver not executable") << Damage::ArchiverNotExecutable << "cannot start" << noArchiver;
}

void TestFaultsPackage::damagedPackage()
{
    QFETCH(Damage, damage);
    QFETCH(QString, logged);
    QFETCH(QString, said);
    QVERIFY(copyDemoPackage());
    const QString archive = packageDir() + "/vela.7z";
    const QString archiver = packageDir() + "/7za.exe";
    QFile file(archive);
    switch (damage) {
    case Damage::CorruptArchive:
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2));
        QCOMPARE(file.write(QByteArray(64, 'X')), qint64(64));
        file.close();
        break;
    case Damage::TruncatedArchive:
        QVERIFY(file.resize(file.size() / 2));
        break;
    case Damage::MissingArchive:
        QVERIFY(file.remove());
        break;
    case Damage::MissingArchiver:
        QVERIFY(QFile::remove(archiver));
        break;
    case Damage::ArchiverNotExecutable:
        QVERIFY(QFile::setPermissions(archiver, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    }

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), exitFailure);
    QVERIFY2(hasCriticalLine(log(), logged), qPrintable(log()));
    VERIFY_NOTHING_WRONG(terminalWrong(*run, said.replace("<package>", packageDir())));
    VERIFY_NOTHING_WRONG(leftNothing(destDir()));
}

// ---- installs that succeed despite what they meet ----

void TestFaultsPackage::plantedLogLink_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("symbolic link") << false;
    QTest::newRow("hard link") << true;
}

// Someone plants the log's name as a link to a file of theirs; the elevated
// installer must not write through it.
void TestFaultsPackage::plantedLogLink()
{
    QFETCH(bool, hardLink);
    QVERIFY(copyDemoPackage());
    const QString victim = root() + "/victim.txt";
    const QByteArray content = "a file the installer's log must never reach\n";
    QVERIFY(writeFile(victim, content));
    const QByteArray logPath = QFile::encodeName(environment->logFile());
    const QByteArray victimPath = QFile::encodeName(victim);
    QCOMPARE(hardLink ? ::link(victimPath.constData(), logPath.constData())
                      : ::symlink(victimPath.constData(), logPath.constData()),
             0);

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(readFile(victim), content);
    const QFileInfo logInfo(environment->logFile());
    QVERIFY(!logInfo.isSymLink() && logInfo.isFile());
    QVERIFY2(log().contains("installed without UI"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// A package unpacked into a Downloads folder, beside the user's own files and
// folders, private (0600), open to all (0666) and set-user-id (4777) among
// them, some of them another user's. Only the payload is installed; the
// package folder is left exactly as it was.
void TestFaultsPackage::foreignFilesBesideThePackage()
{
    QVERIFY(copyDemoPackage());
    const QList<QPair<QString, int>> foreign = {{QString::fromUtf8(u8"我的笔记.txt"), 0644},
                                                {"bank.txt", 0600},
                                                {"shared.txt", 0666},
                                                {"tool", 04777},
                                                {"photos/holiday.jpg", 0644}};
    for (const auto &file : foreign) {
        const QString path = packageDir() + "/" + file.first;
        QVERIFY(writeFile(path, "the user's own " + file.first.toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(file.second)), 0);
    }
    QCOMPARE(::chown(QFile::encodeName(packageDir() + "/shared.txt").constData(), 65534, 65534), 0);
    const QStringList packageBefore = folderFingerprint(packageDir()) + fileFingerprints(packageDir());

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QCOMPARE(folderFingerprint(packageDir()) + fileFingerprints(packageDir()), packageBefore);
    VERIFY_NOTHING_WRONG(installedInto(destDir(), demoFiles()));
}

// Payload entries named like the package's own files in other letter case
// are the payload's; whatever modes the archive carries, nothing installed
// is writable by group or others, and no set-id bit arrives.
void TestFaultsPackage::payloadInstalledAsPacked()
{
    const QString payload = root() + "/payload";
    QVERIFY(writeExecutable(payload + "/" + launcherName, "#!/bin/sh\necho started\n"));
    const QList<QPair<QString, int>> files = {
        {"INSTALLER", 0755}, {"7ZA.EXE", 0755}, {"Vela.7z", 0644}, {"open.txt", 0666},
        {"setuid-tool", 04777}, {"open folder/inside.txt", 0644}, {"open folder/set-id inside", 06777}};
    for (const auto &file : files) {
        const QString path = payload + "/" + file.first;
        QVERIFY(writeFile(path, file.first.toUtf8()));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(file.second)), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(payload + "/open folder").constData(), 0777), 0);
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    for (const auto &file : files)
        QCOMPARE(readFile(destDir() + "/" + file.first), file.first.toUtf8());
    QCOMPARE(modeOf(destDir() + "/open.txt"), QString("0644"));
    QCOMPARE(modeOf(destDir() + "/setuid-tool"), QString("0755"));
    QCOMPARE(modeOf(destDir() + "/open folder"), QString("0755"));
    QCOMPARE(modeOf(destDir() + "/open folder/set-id inside"), QString("0755"));
    QCOMPARE(modeOf(destDir() + "/INSTALLER"), QString("0755"));
}

void TestFaultsPackage::hostileLauncher_data()
{
    QTest::addColumn<QByteArray>("launcher");
    QTest::newRow("PE offset past the end") << dosHeader(0x7FFFFFF0);
    QTest::newRow("PE header cut short") << dosHeader(64) + QByteArray("PE\0\0\x64\x86\x01", 7);
    QTest::newRow("sections and resources out of range") << outOfRangePe();
}

// The launcher's version is read from its PE header for the uninstall entry;
// a hostile header costs the version, not the installation.
void TestFaultsPackage::hostileLauncher()
{
    QFETCH(QByteArray, launcher);
    const QString payload = root() + "/payload";
    QVERIFY(writeFile(payload + "/" + launcherName, launcher));
    QVERIFY(writeFile(payload + "/uninstaller.exe", "#!/bin/sh\nexit 0\n"));
    VERIFY_NOTHING_WRONG(packPayload(payload, packageDir()));

    auto run = silentInstall(destDir());
    COMPARE_EXIT(run->run(), 0);
    QVERIFY2(hasCriticalLine(log(), "getAppVersion"), qPrintable(log()));
    VERIFY_NOTHING_WRONG(installedInto(destDir(), fileFingerprints(payload)));
    QVERIFY(!readFile(storeFile()).contains("DisplayVersion"));
}

// ---- packaging ----

void TestFaultsPackage::packaging_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("refused");
    // Unpacked beside the installer, these would replace the package's own files.
    QTest::newRow("7za.exe at the top") << "7za.exe" << false << true;
    QTest::newRow("vela.7z at the top") << "vela.7z" << false << true;
    QTest::newRow("installer at the top") << "installer" << false << true;
    // Never copied by the installer: packed, but worth a warning.
    QTest::newRow("hidden file") << ".settings" << false << false;
    QTest::newRow("empty folder") << "downloads" << true << false;
}

void TestFaultsPackage::packaging()
{
    QFETCH(QString, entry);
    QFETCH(bool, folder);
    QFETCH(bool, refused);
    const QString payload = root() + "/payload";
    QVERIFY(writeFile(payload + "/" + launcherName, "#!/bin/sh\necho started\n"));
    QVERIFY(writeFile(payload + "/uninstaller.exe", "#!/bin/sh\nexit 0\n"));
    QVERIFY(folder ? QDir().mkpath(payload + "/" + entry) : writeFile(payload + "/" + entry, "payload's own\n"));

    const ProcessRun run = runMakePackage(payload, packageDir());
    if (refused) {
        QVERIFY2(run.exitCode != 0, qPrintable(run.errors));
        QVERIFY2(run.errors.contains(entry), qPrintable(run.errors));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.errors.contains("warning", Qt::CaseInsensitive) && run.errors.contains(entry), qPrintable(run.errors));
    for (const char *file : {"installer", "7za.exe", "vela.7z"})
        QVERIFY(QFileInfo(packageDir() + "/" + file).isFile());
}

FAULT_TEST_MAIN(TestFaultsPackage)
#include "tst_faults_package.moc"
