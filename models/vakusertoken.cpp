/*
 * Builds a login token as a child of the source and fills its fields from the source.
 */
#include "vakusertoken.h"

#include "recordcopy_p.h"

VakUserToken::VakUserToken(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}
