#ifndef RECORDCOPY_P_H
#define RECORDCOPY_P_H

class QObject;

namespace ZubModelsInternal {

// Copies into `target` every property of `source` that `target` declares under the same name
// (objectName included), through the property system. Properties holding a nested record
// pointer are skipped: the nested record has one owner, so it is never shared by a copy.
void copyRecordFromSource(QObject *target, const QObject *source);

} // namespace ZubModelsInternal

#endif // RECORDCOPY_P_H
