/*
 * Defines the empty constructor of the library's stateless naming class.
 */
#include "zubcontrols.h"

ZubControls::ZubControls() {}
