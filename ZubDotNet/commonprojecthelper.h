/*
 * Declares an exported class that has only a default constructor and holds no state.
 */
#ifndef COMMONPROJECTHELPER_H
#define COMMONPROJECTHELPER_H

#include "zubdotnet_global.h"

class ZUBDOTNET_EXPORT CommonProjectHelper
{
public:
    CommonProjectHelper();
};

#endif // COMMONPROJECTHELPER_H
