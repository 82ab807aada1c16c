#ifndef ZUBRC_GLOBAL_H
#define ZUBRC_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(ZUBRC_LIBRARY)
#define ZUBRC_EXPORT Q_DECL_EXPORT
#else
#define ZUBRC_EXPORT Q_DECL_IMPORT
#endif

#endif // ZUBRC_GLOBAL_H
