/*
 * Reads the sizes and colours the bitmaps share with the windows out of a Qt style sheet and a
 * Designer form, parsing flat CSS rules with regular expressions and walking the form as XML.
 * loadSkin() fills a local Skin through small lookups that each log what they could not find, so
 * one run reports every absent value. Only when nothing is missing does it replace the stored Skin
 * that skin() hands out; until then skin() gives a default Skin whose sizes and colours are
 * invalid.
 */
#include "skin.h"

#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Default-constructed until loadSkin() succeeds; a failed load leaves it as it was.
Skin loaded;

// The value of `property` for `selector`: the last declaration of it in the
// rules whose selector lists name `selector` as it is written there.
QString styleValue(QString css, const QString &selector, const QString &property)
{
    // Comments go first, matched non-greedily so each one is removed on its own and a selector
    // inside a comment cannot match.
    css.remove(QRegularExpression(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption));
    QString value;
    QRegularExpressionMatchIterator rule
        = QRegularExpression(R"(([^{}]+)\{([^}]*)\})").globalMatch(css);
    while (rule.hasNext()) {
        const QRegularExpressionMatch match = rule.next();
        bool selected = false;
        // Whitespace is collapsed before comparing, so "#a   #b" matches "#a #b", but the selector
        // must be spelt the same; a rule that would only apply by cascade, such as a bare
        // "QPushButton", is not taken.
        for (const QString &listed : match.captured(1).split(','))
            selected = selected || listed.simplified() == selector;
        if (!selected)
            continue;
        for (const QString &declaration : match.captured(2).split(';')) {
            const int colon = declaration.indexOf(':');
            // A later declaration overwrites an earlier one, across rules too; colon > 0 skips
            // pieces with no name, and only the exact name counts, so "border-color" is not
            // "border".
            if (colon > 0 && declaration.left(colon).trimmed() == property)
                value = declaration.mid(colon + 1).trimmed();
        }
    }
    return value;
}

// The width and height held by `property` (a <rect> or a <size>) of the
// widget named `widget` in a designer form; invalid when it has none.
QSize formSize(const QString &form, const QString &widget, const QString &property)
{
    // E.g. a "MainWindow" widget whose "geometry" property holds a rect with width 800 and height
    // 600 gives 800×600.
    QXmlStreamReader xml(form);
    QList<QPair<QString, QString>> open; // element and name attribute, outermost first
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Every start element is pushed below, so each end element pops its own entry.
            open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.attributes().value("name").toString();
        // Only a property directly inside the named widget counts, so a same-named property of a
        // child widget is passed over.
        if (xml.name() == QLatin1String("property") && name == property && !open.isEmpty()
            && open.last() == qMakePair(QStringLiteral("widget"), widget)) {
            QSize size;
            while (xml.readNextStartElement()) { // <rect> or <size>
                while (xml.readNextStartElement()) {
                    // The rect's x and y are skipped; a side the element does not give stays −1,
                    // which leaves the size invalid.
                    if (xml.name() == QLatin1String("width"))
                        size.setWidth(xml.readElementText().toInt());
                    else if (xml.name() == QLatin1String("height"))
                        size.setHeight(xml.readElementText().toInt());
                    else
                        xml.skipCurrentElement();
                }
            }
            return size;
        }
        open.append({xml.name().toString(), name});
    }
    return {};
}

bool readText(const QString &path, QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

QString loadSkin(const QString &styleSheetPath, const QString &formPath)
{
    QString css;
    QString form;
    // An unreadable file stops the load at once; every other absence is collected in `missing`.
    if (!readText(styleSheetPath, css))
        return "cannot read " + styleSheetPath;
    if (!readText(formPath, form))
        return "cannot read " + formPath;

    const QString cssName = QFileInfo(styleSheetPath).fileName();
    const QString formName = QFileInfo(formPath).fileName();
    QStringList missing;
    const auto length = [&](const QString &selector, const QString &property) {
        const QRegularExpressionMatch px
            = QRegularExpression(R"(^(\d+)px$)").match(styleValue(css, selector, property));
        if (!px.hasMatch())
            missing << QStringLiteral("%1 gives \"%2\" no %3 in px")
                           .arg(cssName, selector, property);
        return px.captured(1).toInt();
    };
    // Only the width is read, and it serves as the height too.
    const auto square = [&](const QString &selector) {
        const int side = length(selector, "width");
        return QSize(side, side);
    };
    const auto colour = [&](const QString &selector, const QString &property) {
        const QRegularExpressionMatch found
            = QRegularExpression(R"(rgb\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)|#[0-9a-fA-F]{6}\b)")
                  .match(styleValue(css, selector, property));
        if (!found.hasMatch()) {
            missing << QStringLiteral("%1 gives \"%2\" no colour in %3")
                           .arg(cssName, selector, property);
            return QColor();
        }
        // An empty first group means the six-digit hex branch matched, whose whole text QColor
        // parses.
        if (found.captured(1).isEmpty())
            return QColor(found.captured(0));
        return QColor(found.captured(1).toInt(), found.captured(2).toInt(),
                      found.captured(3).toInt());
    };
    const auto sized = [&](const QString &widget, const QString &property) {
        const QSize size = formSize(form, widget, property);
        // isEmpty() is true for the invalid default as well as a zero side, so both are reported.
        if (size.isEmpty())
            missing << QStringLiteral("%1 gives %2 no %3").arg(formName, widget, property);
        return size;
    };

    Skin read;
    read.mainWindow = sized("MainWindow", "geometry");
    read.closeButton = square("#pushButton_close");
    read.minimiseButton = square("#pushButton_min");
    read.backButton = square("#pushButton_back");
    read.installButton = QSize(length("#MainWindow #widget_btm #pushButton_install", "width"),
                               length("#MainWindow #widget_btm #pushButton_install", "height"));
    read.pathChooser = sized("pushButton_choose_path", "minimumSize");
    read.teal = colour("QProgressBar::chunk", "background-color");
    read.tealDeep = colour("#FinishedWnd QPushButton", "background");
    read.tealBright = colour("#MainWindow #lineEdit_path", "color");
    read.tealMuted = colour("#FinishedWnd QPushButton", "color");
    read.edge = colour("#MainWindow #lineEdit_path", "border");
    // Any absence fails the whole load, joining every message with "; ", and leaves the stored
    // skin untouched.
    if (!missing.isEmpty())
        return missing.join("; ");
    loaded = read;
    return {};
}

const Skin &skin()
{
    return loaded;
}
