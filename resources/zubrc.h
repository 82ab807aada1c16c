#ifndef ZUBRC_H
#define ZUBRC_H

#include "zubrc_global.h"

// Marks the resource library; its resource tree registers itself when the library loads.
class ZUBRC_EXPORT ZubRc
{
public:
    ZubRc();
};

#endif // ZUBRC_H
