#ifndef ZUBLIB_H
#define ZUBLIB_H

#include "zublib_global.h"

// Names the library; it carries no behaviour of its own.
class ZUBLIB_EXPORT ZubLib
{
public:
    ZubLib();
};

#endif // ZUBLIB_H
