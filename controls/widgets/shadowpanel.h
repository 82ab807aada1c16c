#ifndef SHADOWPANEL_H
#define SHADOWPANEL_H

#include "zubcontrols_global.h"

class QWidget;

// Paints the white panel with a ten-pixel soft shadow that the frameless windows share
// (the dialog frame, the message box, the login and confirmation dialogs). The window has a
// translucent background, so every pixel outside the rings stays transparent.
ZUBCONTROLS_EXPORT void paintShadowPanel(QWidget *window);

// Centres the window on the whole desktop for its current size (integer halves).
ZUBCONTROLS_EXPORT void centreOnDesktop(QWidget *window);

#endif // SHADOWPANEL_H
