/*
 * Appends each name to one buffer, and records where the name ends and which folder was added
 * last.
 */
#include "installer/filelist.h"

void FileList::addFolder(const QString &relativeFolder)
{
    folders << relativeFolder;
}

void FileList::addFile(const QString &name)
{
    names += name;
    ends << quint32(names.size());
    folderOfFile << quint32(folders.size() - 1);
}

QString FileList::name(int index) const
{
    // With the names "ab" and then "cde", ends holds 2 and 5, so file 1 is mid(2, 3).
    const int begin = index == 0 ? 0 : int(ends.at(index - 1));
    return names.mid(begin, int(ends.at(index)) - begin);
}
