/*
 * Defines the constructor of the comparison record, which only sets its parent.
 */
#include "vakqoutecompaire.h"

VakQouteCompaire::VakQouteCompaire(QObject *source) : QObject(source) {}
