#include "recordcopy_p.h"

#include <QMetaProperty>
#include <QObject>

namespace ZubModelsInternal {

void copyRecordFromSource(QObject *target, const QObject *source)
{
    if (!target || !source)
        return;
    const QMetaObject *targetMeta = target->metaObject();
    const QMetaObject *sourceMeta = source->metaObject();
    for (int i = 0; i < targetMeta->propertyCount(); ++i) {
        const QMetaProperty prop = targetMeta->property(i);
        if (QMetaType::typeFlags(prop.userType()) & QMetaType::PointerToQObject)
            continue;
        const int sourceIndex = sourceMeta->indexOfProperty(prop.name());
        if (sourceIndex < 0)
            continue;
        // A value that does not convert to the target's type leaves the target's default.
        prop.write(target, sourceMeta->property(sourceIndex).read(source));
    }
}

} // namespace ZubModelsInternal
