#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small file helpers shared by the suites.

// Writes content to path, creating the folders above it.
bool writeFile(const QString &path, const QByteArray &content);
QByteArray readFile(const QString &path);
// Every file below root (hidden ones included), as paths relative to root.
QStringList treeFiles(const QString &root);
// Every folder below root (hidden ones included), as paths relative to root.
QStringList treeFolders(const QString &root);
