/*
 * Constructs the user-settings record, which only takes its parent, and copies its one field into
 * the View.
 */
#include "vakusersettings.h"

VakUserSettings::VakUserSettings(QObject *source) : QObject(source) {}

void VakUserSettingsView::toView(VakUserSettings *settings)
{
    if (!settings)
        return;
    userName = settings->userName;
}
