/*
 * The constructor only passes the parent to QObject; the class declares no fields.
 */
#include "lishicicang.h"

LiShiCiCang::LiShiCiCang(QObject *parent) : QObject(parent) {}
