// A folder used through its handle: what lies below it is reached without
// following any link and never outside it, whatever another user has put on
// the way; files found there are read only when they are what they claim.

#include "platform/folder.h"
#include "platformtest.h"
#include "testenv.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stands for another user as uid and gid; changing an owner to it needs root.
const uint Nobody = 65534;

// Makes a link of nobody's at path.
bool nobodysLink(const QString &target, const QString &path)
{
    // lchown changes the owner of the link itself, not of its target, so outside stays the test
    // user's.
    return QFile::link(target, path) && ::lchown(QFile::encodeName(path).constData(), Nobody, Nobody) == 0;
}

} // namespace

class TestFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void namesResolveOnlyBeneath_data();
    void namesResolveOnlyBeneath();
    void removalStaysBeneath();
    void renameChecksWhatItMoves();
    void onlyOwnRegularFilesAreRead_data();
    void onlyOwnRegularFilesAreRead();
    void foreignLinkOnTheWay_data();
    void foreignLinkOnTheWay();

private:
    QString work;
    QString outside;
};

void TestFolder::init()
{
    work = freshTestFolder() + "/work";
    outside = freshTestFolder() + "/outside";
    // If "link/b/file.txt" or "a/link/file.txt" were followed, they would reach real files,
    // "outside" and "inside", so a wrong open shows.
    QVERIFY(writeFile(work + "/a/b/file.txt", "inside"));
    QVERIFY(writeFile(outside + "/b/file.txt", "outside"));
    QVERIFY(QFile::link(outside, work + "/link"));
    QVERIFY(QFile::link(work + "/a/b", work + "/a/link"));
}

void TestFolder::namesResolveOnlyBeneath_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("opens");
    QTest::newRow("plain names") << "a/b" << true;
    QTest::newRow("a link on the way") << "link/b" << false;
    QTest::newRow("a link at the end") << "a/link" << false;
    QTest::newRow("up and out") << "../outside" << false;
    // Even a ".." that comes back inside work is refused, so no name is accepted by working out
    // where it leads.
    QTest::newRow("up and back in") << "a/../a" << false;
    QTest::newRow("absolute") << "/tmp" << false;
}

void TestFolder::namesResolveOnlyBeneath()
{
    QFETCH(QString, relative);
    QFETCH(bool, opens);
    const Platform::Folder folder = Platform::Folder::open(work);
    QVERIFY(folder.isOpen());

    const Platform::Folder below = folder.openFolder(relative);

    QCOMPARE(below.isOpen(), opens);
    // kind() follows the same rules: the file is found under relative only when openFolder
    // succeeds for relative.
    QCOMPARE(folder.kind(relative + "/file.txt") == Platform::EntryKind::File, opens);
    if (!opens)
        QVERIFY2(!below.failure().isEmpty(), "the failure is reported");
}

// A tree with a link to a folder outside goes, the link with it and the
// folder it led to left alone; a name through a link removes nothing.
void TestFolder::removalStaysBeneath()
{
    const Platform::Folder folder = Platform::Folder::open(work);
    QVERIFY(QFile::link(outside, work + "/a/b/out"));

    // "link/b" goes through a link, so nothing is removed and outside/b survives.
    QVERIFY(!folder.remove("link/b"));
    // The tree below a now holds a/b/out, a link to outside; removing a must remove that link and
    // not what it leads to.
    QVERIFY(folder.remove("a"));

    QCOMPARE(folderEntries(work), QStringList({"link"}));
    QCOMPARE(readFile(outside + "/b/file.txt"), QByteArray("outside"));
}

// A rename that is told what it moves refuses anything else at that name.
void TestFolder::renameChecksWhatItMoves()
{
    const Platform::Folder folder = Platform::Folder::open(work);
    Platform::EntryIdentity staged;
    Platform::EntryIdentity other;
    // The identities taken here, one of the file and one of a folder, are what the renames below
    // are checked against.
    QCOMPARE(folder.kind("a/b/file.txt", &staged), Platform::EntryKind::File);
    QCOMPARE(folder.kind("a/b", &other), Platform::EntryKind::Folder);

    // The folder's identity is given for the file, so neither the rename nor the exchange may go
    // ahead.
    QVERIFY(!folder.renameNew("a/b/file.txt", "moved.txt", &other));
    QVERIFY(!folder.exchange("a/b/file.txt", "a", &other));
    QVERIFY(folder.renameNew("a/b/file.txt", "moved.txt", &staged));
    // The identity given matches moved.txt, so the refusal comes from "a" already being there.
    QVERIFY(!folder.renameNew("moved.txt", "a", &staged));

    QCOMPARE(readFile(work + "/moved.txt"), QByteArray("inside"));
}

void TestFolder::onlyOwnRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file of this user") << "own" << "";
    QTest::newRow("a link to one") << "link" << "it is a link";
    QTest::newRow("a pipe") << "pipe" << "it is not a regular file";
    QTest::newRow("another user's") << "nobody" << "it belongs to another user";
    QTest::newRow("with a second name") << "hard link" << "it has other names (hard links)";
    QTest::newRow("too large") << "large" << "it is larger than 16 bytes";
}

// Reading stops at once, also at a pipe nobody writes to.
void TestFolder::onlyOwnRegularFilesAreRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = work + "/record";
    const QByteArray raw = QFile::encodeName(path);
    if (kind == "link")
        QVERIFY(QFile::link(work + "/a/b/file.txt", path));
    else if (kind == "pipe")
        QCOMPARE(::mkfifo(raw.constData(), 0600), 0);
    else
        QVERIFY(writeFile(path, kind == "large" ? QByteArray(17, 'x') : QByteArray("content")));
    if (kind == "nobody")
        QCOMPARE(::chown(raw.constData(), Nobody, Nobody), 0);
    if (kind == "hard link")
        QCOMPARE(::link(raw.constData(), QFile::encodeName(work + "/second").constData()), 0);
    const Platform::Folder folder = Platform::Folder::open(work);

    QByteArray content;
    // 16 is the largest size accepted: "content" has 7 bytes, the large file 17.
    const Platform::Result read = folder.readOwnFile("record", 16, content);

    QCOMPARE(bool(read), reason.isEmpty());
    QCOMPARE(read.failure().reason, reason);
    // On any refusal the output stays empty, so nothing partly read is handed back.
    QCOMPARE(content, read ? QByteArray("content") : QByteArray());
}

void TestFolder::foreignLinkOnTheWay_data()
{
    QTest::addColumn<QString>("way"); // below the test's folder
    QTest::addColumn<QString>("found");
    QTest::newRow("no link") << "work/a/b/file.txt" << "";
    QTest::newRow("a link of root's") << "work/link/b" << "";
    QTest::newRow("a link of nobody's") << "work/nobody/b" << "work/nobody";
    QTest::newRow("root's link to nobody's") << "work/to-nobody/b" << "work/nobody";
    QTest::newRow("a missing name ends the way") << "work/missing/nobody/b" << "";
}

void TestFolder::foreignLinkOnTheWay()
{
    QFETCH(QString, way);
    QFETCH(QString, found);
    // The parent of work; every way and found in the table is relative to it.
    const QString top = QFileInfo(work).path();
    QVERIFY(nobodysLink(outside, work + "/nobody"));
    // to-nobody is the test user's link to nobody's link, so the check must look at each link it
    // passes, not only the first.
    QVERIFY(QFile::link(work + "/nobody", work + "/to-nobody"));

    // Links owned by root or by the uid given are accepted: with 0 only nobody's link is reported,
    // with Nobody none is.
    QCOMPARE(Platform::foreignLinkOnTheWay(top + "/" + way, 0), found.isEmpty() ? QString() : top + "/" + found);
    QCOMPARE(Platform::foreignLinkOnTheWay(top + "/" + way, Nobody), QString());
}

INSTALLER_TEST_MAIN(TestFolder)
#include "tst_folder.moc"
