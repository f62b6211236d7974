#pragma once

#include <QStringList>

class QApplication;

// The Chinese catalogues compiled into the executable: the toolkit's own
// texts (the folder chooser, context menus) and the installer's. They
// translate texts of different classes, so neither hides the other whatever
// the order they are installed in.
QStringList catalogues();

// Whether the widgets get the product's skin. A silent run shows no widget,
// so there the skin's style sheet and images, the toolkit's own catalogue and
// the keyboard's handling would only cost start-up time.
enum class Skin { Applied, None };

// Gives the application its identity, skin, the installer's catalogue and
// font, then opens logging. The window icon is not part of it: see
// setApplicationIcon.
void setupApplication(QApplication &app, Skin skin = Skin::Applied);
// The toolkit's own Chinese texts (the folder chooser, context menus), for a
// start that shows a window. Loaded only once the command line is checked:
// the toolkit's catalogue also translates the command-line parser's error,
// which the log keeps in the parser's own words.
void loadToolkitCatalogue(QApplication &app);
// The icon of every window. Handing it to the window system decodes each of
// its sizes and sends them all, which costs more than anything else of the
// window's first showing; the main window sets it once it has painted.
void setApplicationIcon();
