#pragma once

#include <QStringList>

class QApplication;

// The Chinese catalogues compiled into the executable, in the order they are
// installed: the toolkit's own texts (the folder chooser, context menus),
// then the installer's. The one installed last is asked first.
QStringList catalogues();

// Whether the widgets get the product's skin. A silent run shows no widget,
// so there the skin's style sheet and images, the toolkit's own catalogue and
// the keyboard's handling would only cost start-up time.
enum class Skin { Applied, None };

// Gives the application its identity, skin, catalogues and font, then opens
// logging.
void setupApplication(QApplication &app, Skin skin = Skin::Applied);
