/*
 * Sets ZUBLIB_EXPORT to export symbols when ZUBLIB_LIBRARY is defined, and to import them
 * otherwise.
 */
#ifndef ZUBLIB_GLOBAL_H
#define ZUBLIB_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUBLIB_LIBRARY)
#define ZUBLIB_EXPORT Q_DECL_EXPORT
#else
#define ZUBLIB_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUBLIB_GLOBAL_H
