// Everything the SDK would declare for a filter module: types, codes, GUIDs,
// COM, structures and the system services.
#pragma once

#include "am_media_type.h"
#include "com.h"
#include "event_codes.h"
#include "filter_interfaces.h"
#include "format_blocks.h"
#include "guid.h"
#include "hresult.h"
#include "interface_ids.h"
#include "mapper_interfaces.h"
#include "media_guids.h"
#include "module_services.h"
#include "property_page_interfaces.h"
#include "sample_interfaces.h"
#include "seeking_interfaces.h"
#include "setup_records.h"
#include "sync_objects.h"
#include "system_services.h"
#include "wintypes.h"
