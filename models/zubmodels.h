#ifndef ZUBMODELS_H
#define ZUBMODELS_H

// Every public header of the data models in one include.
#include "cicangdan.h"
#include "dingyuemodel.h"
#include "huobi.h"
#include "lishicicang.h"
#include "logindialogsettings.h"
#include "vakasset.h"
#include "vakbooks.h"
#include "vakerrorinfo.h"
#include "vakhlocdata.h"
#include "vaklocaluser.h"
#include "vaklogmodel.h"
#include "vakmode.h"
#include "vaknews.h"
#include "vakorder.h"
#include "vakoutflow.h"
#include "vakqoutecompaire.h"
#include "vakqoutedata.h"
#include "vakqoutesimple.h"
#include "vakreport.h"
#include "vakuserinfo.h"
#include "vakusersettings.h"
#include "vakusertodaycount.h"
#include "vakusertoken.h"
#include "zubipport.h"
#include "zubuser.h"

#endif // ZUBMODELS_H
