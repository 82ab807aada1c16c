#ifndef APPLICATIONLOOK_H
#define APPLICATIONLOOK_H

#include "zubcontrols_global.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

// The look the start-up program gives the whole client: the application style sheet of the
// resource tree and the palette built from "#F0F0F0".
namespace ApplicationLook {

// ":/image/blackblack.css", read as UTF-8 (it names its fonts in Chinese); empty when missing.
ZUBCONTROLS_EXPORT QString styleSheet();

// The palette from "#F0F0F0". Placeholders are drawn in the text colour at half strength, as
// Qt's own palettes draw them; the colour alone leaves them as black as typed values.
ZUBCONTROLS_EXPORT QPalette palette();

// The colour placeholders are drawn in over a text colour: the same at half strength.
ZUBCONTROLS_EXPORT QColor placeholderFor(const QColor &text);

// Applies both to the application, and keeps placeholders dimmed also where a style sheet
// forces the text colour of a form (such a sheet would draw them exactly like typed values).
ZUBCONTROLS_EXPORT void apply(QApplication *app);

} // namespace ApplicationLook

#endif // APPLICATIONLOOK_H
