// Paints the installer's skin: every bitmap the style sheet refers to, once
// at its size and once as an "@2x" variant of twice as many pixels, which Qt
// picks by that name on a screen of twice the density; and the application
// icon. Lists them in artwork.qrc for the resource compiler. The sizes and
// colours the bitmaps share with the windows are read from the style sheet and
// the main window's form (see skin.h).
//
//     skin-artwork OUTPUT_DIR STYLE_SHEET MAIN_WINDOW_FORM
//
// Run at build time with QT_QPA_PLATFORM=offscreen. Fails, saying why, when
// the captions' font is not installed or a source lacks a value it reads.

#include "appicon.h"
#include "backgrounds.h"
#include "controls.h"
#include "painting.h"
#include "skin.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {

struct Artwork {
    QString name; // file name below pix/, without ".png"
    QSize size;   // in logical pixels
    std::function<void(QPainter &)> paint;
};

using ButtonPainter = void (*)(QPainter &, ButtonState);

// A button's bitmap in each of `states`: "name" at rest, "name_hover",
// "name_pressed", "name_disabled" and "name_focus".
QList<Artwork> buttonStates(const QString &name, const QSize &size, ButtonPainter paint,
                            const QList<ButtonState> &states)
{
    static const QMap<ButtonState, QString> suffixes = {{ButtonState::Normal, ""},
                                                        {ButtonState::Hover, "_hover"},
                                                        {ButtonState::Pressed, "_pressed"},
                                                        {ButtonState::Disabled, "_disabled"},
                                                        {ButtonState::Focus, "_focus"}};
    QList<Artwork> artworks;
    for (ButtonState state : states)
        artworks.append({name + suffixes[state], size, [=](QPainter &p) { paint(p, state); }});
    return artworks;
}

QList<Artwork> artworks()
{
    const Skin &sizes = skin();
    // The dialogs fix their own sizes in code (MsgBox4Setup, AgreementsDlg);
    // the check box takes its indicator at the bitmap's size.
    const QSize messageBox(610, 272);
    const QSize agreements(562, 418);
    const QSize indicator(16, 16);
    using S = ButtonState;
    const QList<S> pressable = {S::Normal, S::Hover, S::Pressed, S::Focus};
    const QList<S> every = pressable + QList<S>{S::Disabled};
    return QList<Artwork>{
               {"bg_start", sizes.mainWindow, startBackground},
               {"bg_progress", sizes.mainWindow, progressBackground},
               {"bg_msgbox", messageBox, messageBoxBackground},
               {"bg_agreements", agreements, agreementsBackground},
               {"checked", indicator, [](QPainter &p) { checkBoxIndicator(p, true); }},
               {"unchecked", indicator, [](QPainter &p) { checkBoxIndicator(p, false); }},
               {"checked_focus", indicator, [](QPainter &p) { checkBoxIndicator(p, true, true); }},
               {"unchecked_focus", indicator, [](QPainter &p) { checkBoxIndicator(p, false, true); }},
           }
        + buttonStates("close", sizes.closeButton, closeButton, pressable)
        + buttonStates("min", sizes.minimiseButton, minimiseButton, pressable)
        + buttonStates("back", sizes.backButton, backButton, {S::Normal, S::Hover})
        + buttonStates("install", sizes.installButton, installButton, every)
        + buttonStates("path_chooser", sizes.pathChooser, pathChooserButton, pressable);
}

// Each bitmap at these scales; the file of scale 2 is "name@2x.png".
const QList<int> scales = {1, 2};

QString resourcePath(const QString &name, int scale)
{
    return "pix/" + name + (scale == 1 ? QString() : "@" + QString::number(scale) + "x") + ".png";
}

QImage paint(const Artwork &artwork, int scale)
{
    QImage image = newCanvas(artwork.size, scale);
    QPainter painter(&image);
    prepare(painter);
    artwork.paint(painter);
    return image;
}

const QList<int> iconSizes = {16, 24, 32, 48, 64, 96, 128, 192, 256};

bool writeIcon(const QString &path)
{
    QList<QImage> images;
    for (int size : iconSizes)
        images.append(appIconImage(size));
    return writeIcoFile(path, images);
}

bool writeQrc(const QString &path, const QStringList &files)
{
    QSaveFile qrc(path);
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    for (const QString &file : files)
        out << "    <file>" << file << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    out.flush();
    return qrc.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: skin-artwork OUTPUT_DIR STYLE_SHEET MAIN_WINDOW_FORM\n");
        return 2;
    }
    const QString skinError
        = loadSkin(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (!skinError.isEmpty()) {
        std::fprintf(stderr, "skin-artwork: %s\n", qPrintable(skinError));
        return 1;
    }
    // The captions are painted into the bitmaps: in another face they
    // would look wrong on every screen, so a missing font stops the build.
    const QFont font = captionFont(16);
    if (QFontInfo(font).family() != font.family()) {
        std::fprintf(stderr,
                     "skin-artwork: the captions' font \"%s\" is not installed "
                     "(on Debian: apt-get install fonts-wqy-microhei)\n",
                     qPrintable(font.family()));
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath("pix")) {
        std::fprintf(stderr, "skin-artwork: cannot create %s\n", argv[1]);
        return 1;
    }

    QStringList files;
    for (const Artwork &artwork : artworks()) {
        for (int scale : scales) {
            const QString path = resourcePath(artwork.name, scale);
            if (!paint(artwork, scale).save(out.filePath(path), "PNG")) {
                std::fprintf(stderr, "skin-artwork: cannot write %s\n", qPrintable(path));
                return 1;
            }
            files << path;
        }
    }
    if (!writeIcon(out.filePath("app.ico"))) {
        std::fprintf(stderr, "skin-artwork: cannot write app.ico\n");
        return 1;
    }
    files << "app.ico";
    if (!writeQrc(out.filePath("artwork.qrc"), files)) {
        std::fprintf(stderr, "skin-artwork: cannot write artwork.qrc\n");
        return 1;
    }
    return 0;
}
