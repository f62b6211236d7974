#pragma once

#include "platform/failure.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QProcess;

// What the installer knows of its archiver, the console archiver shipped in
// the package beside the payload: where it is, the command line that extracts
// the payload and how its output tells success, and the listing of what the
// payload holds.
class Archiver
{
public:
    static const QString ProgramName; // "7za.exe"
    static const QString PayloadName; // "vela.7z"

    // The archiver of the package in packageFolder.
    explicit Archiver(const QString &packageFolder);

    // The program to start: the package's own archiver, a regular executable
    // file; empty when the package has none. No other archiver is ever run
    // in its place.
    QString program() const;
    // Extracts the payload into the working folder, overwriting without a
    // question.
    QStringList extractArguments() const;
    // True when the output of an extraction says that every file arrived.
    static bool extractionSucceeded(const QByteArray &output);
    // The first error line of the archiver's output, or an empty text.
    static QString firstError(const QByteArray &output);
    // Every path the payload holds, relative to the package folder and with
    // "/" separators, as the package's archiver lists them; empty when the
    // package lacks the archiver or the payload, or the listing fails.
    QSet<QString> payloadEntries() const;

    struct Entry
    {
        QString path; // relative, "/" between names
        bool isFolder;
    };
    // Every entry the payload holds, as the package's archiver lists them.
    Platform::Result listPayload(QVector<Entry> &entries) const;
    // The same in two steps, for a caller that does other work while the
    // archiver lists: starts listing on the listing; fails when the package
    // lacks the archiver or the payload.
    Platform::Result startListing(QProcess &listing) const;
    // Waits for the listing to end and reads every entry it lists.
    static Platform::Result readListing(QProcess &listing, QVector<Entry> &entries);

private:
    QString folder;
};
