#include "zubrc.h"

ZubRc::ZubRc() {}
