/*
 * The constructor only passes the parent to QObject; the class declares no fields.
 */
#include "huobi.h"

HuoBi::HuoBi(QObject *parent) : QObject(parent) {}
