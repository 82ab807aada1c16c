/*
 * Switches ZUBCHART_EXPORT between export when building the library and import when using it.
 */
#ifndef ZUBCHART_GLOBAL_H
#define ZUBCHART_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUBCHART_LIBRARY)
#define ZUBCHART_EXPORT Q_DECL_EXPORT
#else
#define ZUBCHART_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUBCHART_GLOBAL_H
