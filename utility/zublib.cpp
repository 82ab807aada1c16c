/*
 * Defines the ZubLib constructor, which takes no arguments and does nothing.
 */
#include "zublib.h"

ZubLib::ZubLib() {}
