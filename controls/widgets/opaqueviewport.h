#ifndef OPAQUEVIEWPORT_H
#define OPAQUEVIEWPORT_H

#include "zubcontrols_global.h"

class QAbstractScrollArea;
class QWidget;

// A style sheet that gives a widget a background turns off the widget's background filling and
// paints the background through the style instead, so Qt no longer knows the widget covers
// itself: each repaint of it (a changing price, a changing cell) then repaints every widget
// behind it first. These fill such a widget with its sheet's own colour again, after every
// polish and style change, so its repaints stop at it. The style still paints over the filling,
// so it looks the same. Only a solid colour is filled: a see-through or patterned background
// keeps showing what lies behind it.
ZUBCONTROLS_EXPORT void keepOpaque(QWidget *widget);
// The same for a view's viewport, whose filling the sheet turns off when it polishes the view.
ZUBCONTROLS_EXPORT void keepViewportOpaque(QAbstractScrollArea *area);

#endif // OPAQUEVIEWPORT_H
