/*
 * Constructs a user with empty credentials under the given Qt parent.
 */
#include "zubuser.h"

ZubUser::ZubUser(QObject *parent) : QObject(parent) {}
