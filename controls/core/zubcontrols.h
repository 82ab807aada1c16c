#ifndef ZUBCONTROLS_H
#define ZUBCONTROLS_H

#include "zubcontrols_global.h"

// Names the library; it has no state and no behaviour.
class ZUBCONTROLS_EXPORT ZubControls
{
public:
    ZubControls();
};

#endif // ZUBCONTROLS_H
