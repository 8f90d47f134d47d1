// The base classes of a filter module, in one include.
#pragma once

#include "platform.h"
#include "platform/base/am_event.h"
#include "platform/base/am_thread.h"
#include "platform/base/auto_lock.h"
#include "platform/base/crit_sec.h"
#include "platform/base/media_type.h"
#include "platform/base/mul_div.h"
#include "platform/base/unknown.h"
