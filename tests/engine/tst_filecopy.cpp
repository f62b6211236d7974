// The copy behind the file mover: what it promises about existing targets,
// permission bits and failed copies.

#include "enginefixture.h"
#include "platform/filecopy.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One copy between two folders of work, by name. (Windows opens no folder by
// a path with "." in it.)
bool copyIn(const QTemporaryDir &work, const QString &source, const QString &target)
{
    const QString sourceFolder = QDir::cleanPath(work.path() + '/' + QFileInfo(source).path());
    const QString targetFolder = QDir::cleanPath(work.path() + '/' + QFileInfo(target).path());
    Platform::FolderCopy copy;
    return copy.open(Platform::Folder::open(sourceFolder), Platform::Folder::open(targetFolder))
        && copy.transfer(QFileInfo(source).fileName(), QFileInfo(target).fileName());
}

} // namespace

class TestFileCopy : public QObject
{
    Q_OBJECT

private slots:
    void copiesContentAndPermissions_data();
    void copiesContentAndPermissions();
    void neverReplacesAnExistingTarget_data();
    void neverReplacesAnExistingTarget();
    void refusesWhatCannotWork_data();
    void refusesWhatCannotWork();
    void syncsTheFileSystem();
    void removesEveryEntryOfAList_data();
    void removesEveryEntryOfAList();
    void movesWhatIsTheSourcesAlone_data();
    void movesWhatIsTheSourcesAlone();
    void movesAFolderWholeOnlyWhenItHoldsJustFiles_data();
    void movesAFolderWholeOnlyWhenItHoldsJustFiles();
};

void TestFileCopy::copiesContentAndPermissions_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("mode");

    QTest::newRow("empty file") << 0 << 0644;
    QTest::newRow("small executable") << 5 << 0755;
    QTest::newRow("owner only") << 4096 << 0600;
    QTest::newRow("several megabytes") << 5 * 1024 * 1024 + 17 << 0640;
    QTest::newRow("set-id bits are dropped") << 10 << 04755;
    QTest::newRow("others' write bits are dropped") << 10 << 0666;
}

void TestFileCopy::copiesContentAndPermissions()
{
    QFETCH(int, size);
    QFETCH(int, mode);

    QTemporaryDir work;
    const QString source = work.path() + "/source";
    const QString target = work.path() + "/target folder/copy";
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char((i * 131) ^ (i >> 9));
    QVERIFY(writeFile(source, content));
    QVERIFY(QDir().mkpath(work.path() + "/target folder"));
    const bool modeSet = setMode(source, mode);
    // A restrictive umask must not change what arrives.
    const int oldMask = setCreationMask(077);

    const bool copied = copyIn(work, "source", "target folder/copy");

    setCreationMask(oldMask);
    QVERIFY(copied);
    QCOMPARE(readFile(target), content);
    // Nothing else is left in the target folder (no temporary files).
    QCOMPARE(folderEntries(work.path() + "/target folder"), QStringList{"copy"});
    SKIP_WITHOUT_POSIX("permission bits: the content alone was checked");
    QVERIFY(modeSet);
    QCOMPARE(modeOf(target).toInt(nullptr, 8), mode & 0755);
}

void TestFileCopy::neverReplacesAnExistingTarget_data()
{
    QTest::addColumn<QString>("existing");
    QTest::newRow("a file") << "file";
    QTest::newRow("a dangling link") << "dangling link";
}

void TestFileCopy::neverReplacesAnExistingTarget()
{
    QFETCH(QString, existing);
    QTemporaryDir work;
    QVERIFY(writeFile(work.path() + "/source", "new"));
    if (existing == "file") {
        QVERIFY(writeFile(work.path() + "/target", "old"));
    } else {
        SKIP_WITHOUT_POSIX("symbolic links that a program may make");
        QVERIFY(QFile::link(work.path() + "/nowhere", work.path() + "/target"));
    }
    const QString before = kindOf(work.path() + "/target");

    QVERIFY(!copyIn(work, "source", "target"));

    QCOMPARE(kindOf(work.path() + "/target"), before);
    if (existing == "file")
        QCOMPARE(readFile(work.path() + "/target"), QByteArray("old"));
    QVERIFY(!QFileInfo::exists(work.path() + "/nowhere"));
    QCOMPARE(folderEntries(work.path()), QStringList({"source", "target"}));
}

void TestFileCopy::refusesWhatCannotWork_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");

    QTest::newRow("missing source") << "missing" << "copy";
    QTest::newRow("missing target folder") << "source" << "no folder/copy";
    QTest::newRow("source is a folder") << "folder" << "copy";
    QTest::newRow("source is a link") << "link" << "copy";
    QTest::newRow("source is a pipe") << "pipe" << "copy";
}

void TestFileCopy::refusesWhatCannotWork()
{
    QFETCH(QString, source);
    QFETCH(QString, target);

    QTemporaryDir work;
    QVERIFY(writeFile(work.path() + "/source", "content"));
    QVERIFY(QDir().mkpath(work.path() + "/folder"));
    if (source == "link" || source == "pipe") {
        SKIP_WITHOUT_POSIX("pipes or symbolic links in folders that a program may make");
        QVERIFY(QFile::link(work.path() + "/source", work.path() + "/link"));
        QVERIFY(makePipe(work.path() + "/pipe"));
    }

    QVERIFY(!copyIn(work, source, target));
    QVERIFY(!QFileInfo::exists(work.path() + "/" + target));
}

void TestFileCopy::syncsTheFileSystem()
{
    QTemporaryDir work;
    QVERIFY(Platform::Folder::open(work.path()).syncFileSystem());
    QVERIFY(!Platform::Folder::open(work.path() + "/missing").isOpen());
}

void TestFileCopy::removesEveryEntryOfAList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("withBlocker");

    QTest::newRow("a few, on the calling thread") << 6 << false;
    QTest::newRow("many, on several threads") << 2000 << false;
    QTest::newRow("the last one cannot go") << 2000 << true;
}

// Files, folders with content, links to a folder outside and names already
// gone, in folders of 100; the list's last entry lies on the last thread.
// Windows has no symbolic links that a program may make: names already gone
// stand in for the links there.
void TestFileCopy::removesEveryEntryOfAList()
{
    QFETCH(int, count);
    QFETCH(bool, withBlocker);

    QTemporaryDir work;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.path() + "/kept", "kept"));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString relative = QStringLiteral("%1/entry%2").arg(i / 100).arg(i);
        const QString path = work.path() + '/' + relative;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (i % 4 == 0)
            QVERIFY(writeFile(path, "file"));
        else if (i % 4 == 1)
            QVERIFY(writeFile(path + "/inside/file", "file"));
        else if (i % 4 == 2 && posixSystem())
            QVERIFY(QFile::link(outside.path(), path));
        paths << relative;
    }
    // Below a file: nothing to remove there, and no way to tell.
    QVERIFY(writeFile(work.path() + "/blocker", "file"));
    if (withBlocker)
        paths << "blocker/below";

    QCOMPARE(bool(Platform::removeEntries(Platform::Folder::open(work.path()), paths)), !withBlocker);

    for (const QString &path : qAsConst(paths))
        QVERIFY2(kindOf(work.path() + '/' + path) == "gone", qPrintable(path));
    QCOMPARE(readFile(outside.path() + "/kept"), QByteArray("kept"));
    QVERIFY(QFileInfo::exists(work.path() + "/blocker"));
}

void TestFileCopy::movesWhatIsTheSourcesAlone_data()
{
    QTest::addColumn<bool>("secondName");
    QTest::newRow("a file with one name is moved") << false;
    QTest::newRow("a file with a second name is copied") << true;
}

// In Move mode a file arrives as itself, with its permission bits cut down
// as a copy's are; one that has another name would take it along, so it is
// copied and left where it was.
void TestFileCopy::movesWhatIsTheSourcesAlone()
{
    QFETCH(bool, secondName);
    QTemporaryDir work;
    const QString source = work.path() + "/source/file";
    QVERIFY(writeFile(source, "content"));
    QVERIFY(QDir().mkpath(work.path() + "/target"));
    const bool modeSet = setMode(source, 04777);
    if (secondName)
        QVERIFY(makeHardLink(source, work.path() + "/second"));
    const quint64 before = inodeOf(source);
    QVERIFY(before != 0);

    Platform::FolderCopy move(Platform::FolderCopy::Mode::Move);
    QVERIFY(move.open(Platform::Folder::open(work.path() + "/source"), Platform::Folder::open(work.path() + "/target")));
    Platform::EntryIdentity identity;
    QVERIFY(move.transfer("file", "moved", &identity));

    const QString moved = work.path() + "/target/moved";
    QCOMPARE(identity.inode, inodeOf(moved));
    QCOMPARE(inodeOf(moved) == before, !secondName);
    QCOMPARE(QFileInfo::exists(source), secondName);
    QCOMPARE(readFile(moved), QByteArray("content"));
    SKIP_WITHOUT_POSIX("permission bits: the move alone was checked");
    QVERIFY(modeSet);
    QCOMPARE(modeOf(moved), QString("0755"));
}

void TestFileCopy::movesAFolderWholeOnlyWhenItHoldsJustFiles_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("whole");
    QTest::newRow("files in folders") << "" << true;
    QTest::newRow("a hidden file deep down") << "hidden file" << false;
    QTest::newRow("an empty folder") << "empty folder" << false;
    QTest::newRow("a file with a second name") << "second name" << false;
    QTest::newRow("a symbolic link") << "link" << false;
}

// A folder moves in one piece only when that installs what moving its files
// one by one would: what that way leaves out (hidden entries, empty folders,
// links) or copies (a file with other names) keeps the folder where it was.
// What moves whole arrives with the permission bits the way file by file
// gives: folders open to read for all, files cut down as a copy's are.
void TestFileCopy::movesAFolderWholeOnlyWhenItHoldsJustFiles()
{
    QFETCH(QString, extra);
    QFETCH(bool, whole);
    QTemporaryDir work;
    const QString tree = work.path() + "/source/tree";
    const QByteArray large(100 * 1024, 'x');
    QVERIFY(writeFile(tree + "/private.txt", "owner only"));
    QVERIFY(writeFile(tree + "/bin/tool", "set-id"));
    QVERIFY(writeFile(tree + "/bin/large.bin", large));
    QVERIFY(QDir().mkpath(work.path() + "/target"));
    const bool modesSet = setMode(tree + "/private.txt", 0600) && setMode(tree + "/bin/tool", 04777)
        && setMode(tree + "/bin", 0700) && setMode(tree, 0777);
    if (extra == "hidden file")
        QVERIFY(writeFile(tree + "/bin/.settings", "hidden"));
    else if (extra == "empty folder")
        QVERIFY(QDir().mkpath(tree + "/bin/empty"));
    else if (extra == "second name")
        QVERIFY(makeHardLink(tree + "/private.txt", work.path() + "/second"));
    else if (extra == "link") {
        SKIP_WITHOUT_POSIX("symbolic links that a program may make");
        QVERIFY(QFile::link("private.txt", tree + "/bin/link"));
    }
    const QStringList files = treeFiles(tree);
    const quint64 folderBefore = inodeOf(tree);

    Platform::FolderCopy move(Platform::FolderCopy::Mode::Move);
    QVERIFY(move.open(Platform::Folder::open(work.path() + "/source"), Platform::Folder::open(work.path() + "/target")));
    bool moved = !whole;
    Platform::EntryIdentity identity;
    QVERIFY(move.transferFolder("tree", "staged", moved, &identity));

    QCOMPARE(moved, whole);
    const QString arrived = work.path() + (whole ? "/target/staged" : "/source/tree");
    QCOMPARE(folderEntries(work.path() + "/target"), whole ? QStringList{"staged"} : QStringList());
    QCOMPARE(treeFiles(arrived), files);
    QCOMPARE(readFile(arrived + "/bin/large.bin"), large);
    if (whole) {
        QCOMPARE(identity.inode, folderBefore);
        QVERIFY(!QFileInfo::exists(tree));
    }
    SKIP_WITHOUT_POSIX("permission bits: where the tree went was checked");
    QVERIFY(modesSet);
    if (whole) {
        QCOMPARE(modeOf(arrived), QString("0755"));
        QCOMPARE(modeOf(arrived + "/bin"), QString("0755"));
        QCOMPARE(modeOf(arrived + "/bin/tool"), QString("0755"));
        QCOMPARE(modeOf(arrived + "/private.txt"), QString("0600"));
    }
}

INSTALLER_TEST_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
