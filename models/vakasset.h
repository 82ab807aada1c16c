#ifndef VAKASSET_H
#define VAKASSET_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The server's reference to an asset's class (the "classify" sub-object of an asset).
class ZUBMODELS_EXPORT VakClassify : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString $ref MEMBER $ref)
    Q_PROPERTY(QString $id MEMBER $id)
    Q_PROPERTY(QString $db MEMBER $db)

public:
    // A non-null source becomes the parent and its same-named properties are copied.
    explicit VakClassify(QObject *source = nullptr);

    QString $ref;
    QString $id;
    QString $db;
};

// One tradable instrument (an element of the asset list, and the "assets" of an order).
// The asset owns its classify record: it is deleted with the asset, or when another one
// replaces it through setClassify.
class ZUBMODELS_EXPORT VakAsset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString _id MEMBER _id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int decimal MEMBER decimal)
    Q_PROPERTY(bool isgroup MEMBER isgroup)
    Q_PROPERTY(QString intro MEMBER intro)
    Q_PROPERTY(int openingday MEMBER openingday)
    Q_PROPERTY(QString openingtime MEMBER openingtime)
    Q_PROPERTY(QString market MEMBER market)
    Q_PROPERTY(QString quotation MEMBER quotation)
    Q_PROPERTY(VakClassify *classify READ classify WRITE setClassify)

public:
    // A non-null source becomes the parent and its same-named properties are copied;
    // the classify record is not shared with the source.
    explicit VakAsset(QObject *source = nullptr);
    ~VakAsset() override;

    VakClassify *classify() const { return m_classify; }
    // Takes ownership of `value` and deletes the record it replaces.
    void setClassify(VakClassify *value);

    QString _id;
    QString code;
    QString name;
    int decimal = 0;
    bool isgroup = false;
    QString intro;
    int openingday = 0;
    QString openingtime;
    QString market;
    QString quotation;

private:
    VakClassify *m_classify = nullptr;
};

class ZUBMODELS_EXPORT VakAssetView
{
public:
    VakAssetView() = default;

    // Copies the ten asset values and, when the asset has a classify record, its three
    // texts (otherwise classifyRef/Id/Db keep their values). A null asset changes nothing.
    void toView(VakAsset *asset);

    QString _id;
    QString code;
    QString name;
    int decimal = 0;
    bool isgroup = false;
    QString intro;
    int openingday = 0;
    QString openingtime;
    QString market;
    QString quotation;
    QString classifyRef;
    QString classifyId;
    QString classifyDb;
};

#endif // VAKASSET_H
