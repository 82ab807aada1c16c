/*
 * Exports the model classes when the library is built and imports them otherwise.
 */
#ifndef ZUBMODELS_GLOBAL_H
#define ZUBMODELS_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUBMODELS_LIBRARY)
#define ZUBMODELS_EXPORT Q_DECL_EXPORT
#else
#define ZUBMODELS_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUBMODELS_GLOBAL_H
