#pragma once

#include <QImage>
#include <QRect>

// How closely `shown` holds `expected`: the fewest pixels of `expected` that
// differ there beyond rounding (colours compared premultiplied), over every
// place for its top left corner within `places` where it fits inside `shown`;
// -1 where it fits nowhere. Only pixels of `expected` whose alpha is at least
// `minimumAlpha` count: 0 counts them all, 255 only the opaque ones.
int fewestMismatches(const QImage &shown, const QImage &expected, const QRect &places,
                     int minimumAlpha);
