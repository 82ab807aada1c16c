#include "vakerrorinfo.h"

VakErrorInfo::VakErrorInfo(QObject *source) : QObject(source) {}
