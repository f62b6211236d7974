#pragma once

#include "platform/failure.h"
#include "platform/folder.h"

#include <QString>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// What the back ends of the platform layer share on this system: descriptors
// that close themselves, and the translation of what the system says about
// an entry.
namespace Platform {

class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd; }
    bool isValid() const { return fd >= 0; }
    int release()
    {
        const int released = fd;
        fd = -1;
        return released;
    }
    void reset(int other = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }

private:
    int fd;
};

inline EntryKind kindOf(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return EntryKind::File;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

inline EntryIdentity identityOf(const struct stat &info)
{
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// Writes all of data to the descriptor to, whatever the system takes at once.
inline bool writeAll(int to, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(to, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Renames from in fromFolder to to in toFolder, never replacing what is at
// to: in one step where the file system can, else by a hard link and an
// unlink, or, for a folder or without hard links, a plain rename once to is
// free. False with errno set when it cannot. device, when not 0, is that of
// fromFolder's file system, which the caller knows already.
bool renameToNewName(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to,
                     dev_t device = 0);

} // namespace Platform
