/*
 * Asset records filled from a parsed source object, with the asset owning its classify record, and
 * a flat view that copies an asset's fields for display.
 */
#include "vakasset.h"

#include "recordcopy_p.h"

VakClassify::VakClassify(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakAsset::VakAsset(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

VakAsset::~VakAsset()
{
    delete m_classify;
}

void VakAsset::setClassify(VakClassify *value)
{
    // Setting the pointer already held returns early, so the record is not deleted while it is
    // still kept.
    if (value == m_classify)
        return;
    delete m_classify;
    m_classify = value;
}

void VakAssetView::toView(VakAsset *asset)
{
    if (!asset)
        return;
    _id = asset->_id;
    code = asset->code;
    name = asset->name;
    decimal = asset->decimal;
    isgroup = asset->isgroup;
    intro = asset->intro;
    openingday = asset->openingday;
    openingtime = asset->openingtime;
    market = asset->market;
    quotation = asset->quotation;
    if (const VakClassify *classify = asset->classify()) {
        classifyRef = classify->$ref;
        classifyId = classify->$id;
        classifyDb = classify->$db;
    }
}
