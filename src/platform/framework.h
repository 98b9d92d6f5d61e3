// Everything the dialogs use of the platform layer.
#pragma once

#include "platform/app.h"
#include "platform/common_dialogs.h"
#include "platform/cstring.h"
#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/win_types.h"
#include "platform/wnd.h"
