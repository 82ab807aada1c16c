/*
 * Marks symbols as exported while the library is built and as imported by programs using it.
 */
#ifndef ZUBDOTNET_GLOBAL_H
#define ZUBDOTNET_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUBDOTNET_LIBRARY)
#define ZUBDOTNET_EXPORT Q_DECL_EXPORT
#else
#define ZUBDOTNET_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUBDOTNET_GLOBAL_H
