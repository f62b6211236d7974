#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The files of a folder tree, by path relative to its root, kept compactly:
// each folder's path once, the file names back to back in one buffer. A
// payload of a hundred thousand files then costs a few bytes per file beyond
// its name instead of a string object each.
//
// Files are added folder by folder: addFolder() starts a folder, addFile()
// adds a file to the folder started last.
class FileList
{
public:
    // relativeFolder: empty for the root, else ending with "/".
    void addFolder(const QString &relativeFolder);
    void addFile(const QString &name);

    int size() const { return ends.size(); }
    // The folder of file index (empty or ending with "/"), and its number
    // in the order folders were added.
    const QString &folder(int index) const { return folders.at(folderNumber(index)); }
    int folderNumber(int index) const { return folderOfFile.at(index); }
    QString name(int index) const;
    QString relativePath(int index) const { return folder(index) + name(index); }

private:
    QStringList folders;
    QString names;
    QVector<quint32> ends;         // where each file's name ends in names
    QVector<quint32> folderOfFile; // index into folders
};
