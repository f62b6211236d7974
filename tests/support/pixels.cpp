/*
 * Searches every allowed top-left placement of an expected image inside a shown image. It counts,
 * for each placement, the counted expected pixels whose channels differ by more than 2, and keeps
 * the smallest count.
 */
#include "pixels.h"

namespace {

bool differs(QRgb got, QRgb want)
{
    // A pixel differs only when a channel is off by more than 2: red 100 against 103 differs,
    // against 102 it does not.
    return qAbs(qRed(got) - qRed(want)) > 2 || qAbs(qGreen(got) - qGreen(want)) > 2
        || qAbs(qBlue(got) - qBlue(want)) > 2 || qAbs(qAlpha(got) - qAlpha(want)) > 2;
}

} // namespace

int fewestMismatches(const QImage &shownImage, const QImage &expectedImage, const QRect &places,
                     int minimumAlpha)
{
    const QImage shown = shownImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = expectedImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // These are the top-left positions where expected lies wholly inside shown. For shown 100x50
    // and expected 10x10 that is columns 0 to 90 and rows 0 to 40. When expected is larger, the
    // rect is empty and -1 is returned.
    const QRect fits = places & QRect(QPoint(0, 0), shown.size() - expected.size() + QSize(1, 1));
    int fewest = -1;
    for (int top = fits.top(); top <= fits.bottom(); ++top) {
        for (int left = fits.left(); left <= fits.right(); ++left) {
            int mismatched = 0;
            // A placement stops once it can no longer beat the best; the check is made per row.
            for (int y = 0; y < expected.height() && (fewest < 0 || mismatched < fewest); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb want = expected.pixel(x, y);
                    // The comparison adds 1 per mismatched pixel.
                    mismatched += qAlpha(want) >= minimumAlpha && differs(shown.pixel(left + x, top + y), want);
                }
            }
            if (fewest < 0 || mismatched < fewest)
                fewest = mismatched;
        }
    }
    return fewest;
}
