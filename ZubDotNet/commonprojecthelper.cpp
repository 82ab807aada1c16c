/*
 * Defines the empty default constructor of CommonProjectHelper.
 */
#include "commonprojecthelper.h"

CommonProjectHelper::CommonProjectHelper() {}
