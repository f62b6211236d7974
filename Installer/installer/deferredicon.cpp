/*
 * Builds an icon that holds only its file name. The engine creates the real icon on the first
 * paint, pixmap, actualSize or availableSizes call, keeps it, and passes each of those calls on to
 * it.
 */
#include "installer/deferredicon.h"

#include <QIconEngine>

namespace {

class DeferredIconEngine : public QIconEngine
{
public:
    explicit DeferredIconEngine(const QString &fileName) : fileName(fileName) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        return icon().availableSizes(mode, state);
    }

    QIconEngine *clone() const override
    {
        auto *copy = new DeferredIconEngine(fileName);
        // The copy takes over an icon already loaded, so it does not read the file a second time.
        copy->loaded = loaded;
        return copy;
    }

    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

private:
    // The cache is mutable so that the const availableSizes can fill it. A file that gives a null
    // icon is read again on every call.
    const QIcon &icon() const
    {
        if (loaded.isNull())
            loaded = QIcon(fileName);
        return loaded;
    }

    QString fileName;
    mutable QIcon loaded;
};

} // namespace

QIcon deferredIcon(const QString &fileName)
{
    return QIcon(new DeferredIconEngine(fileName));
}
