/*
 * Constructs the account profile, which copies same-named properties from a non-null source, and
 * copies all fifteen members into the View.
 */
#include "vakuserinfo.h"

#include "recordcopy_p.h"

VakUserInfo::VakUserInfo(QObject *source) : QObject(source)
{
    ZubModelsInternal::copyRecordFromSource(this, source);
}

void VakUserInfoView::toView(VakUserInfo *info)
{
    if (!info)
        return;
    username = info->username;
    amount = info->amount;
    sex = info->sex;
    phone = info->phone;
    name = info->name;
    address = info->address;
    email = info->email;
    idcard = info->idcard;
    // The type is copied as it is, so a profile that no reply has set gives -1 in the View rather
    // than the View's default of 0.
    type = info->type;
    bank = info->bank;
    bankaccount = info->bankaccount;
    bankholder = info->bankholder;
    bankbranch = info->bankbranch;
    city = info->city;
    province = info->province;
}
