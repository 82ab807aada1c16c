/*
 * The constructor only sets the parent; every field keeps its default.
 */
#include "cicangdan.h"

CiCangDan::CiCangDan(QObject *parent) : QObject(parent) {}
