#ifndef VAKUSERSETTINGS_H
#define VAKUSERSETTINGS_H

#include "zubmodels_global.h"

#include <QObject>
#include <QString>

// The per-user settings record (the JSON object of the user settings file).
class ZUBMODELS_EXPORT VakUserSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName MEMBER userName)

public:
    // The source is only the parent.
    explicit VakUserSettings(QObject *source = nullptr);

    QString userName;
};

class ZUBMODELS_EXPORT VakUserSettingsView
{
public:
    VakUserSettingsView() = default;

    // A null record leaves the View as it was.
    void toView(VakUserSettings *settings);

    QString userName;
};

#endif // VAKUSERSETTINGS_H
