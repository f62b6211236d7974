#include "installer/appfont.h"

#include <QFont>
#include <QStringList>

void addFontSubstitutes()
{
    // Substitutes apply only when the requested family itself is missing.
    // A Windows program sees a family under its name in the user's language:
    // under Wine in a Chinese locale, WenQuanYi's is its Chinese one.
    QFont::insertSubstitutions("Microsoft Yahei", {"WenQuanYi Micro Hei", QStringLiteral(u"文泉驿微米黑"),
                                                   "Noto Sans CJK SC", "Source Han Sans SC"});
}
