#pragma once

class QApplication;

// Gives the application its identity, skin, catalogue and font, then opens
// logging.
void setupApplication(QApplication &app);
