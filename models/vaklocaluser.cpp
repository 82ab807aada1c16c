/*
 * Defines the constructor of the property-less record, which only sets its parent.
 */
#include "vaklocaluser.h"

VakLocalUser::VakLocalUser(QObject *source) : QObject(source) {}
