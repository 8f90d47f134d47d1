// Creation functions of the run-time system's own objects: the filter graph.
// Each answers like a class factory's CreateInstance: the requested
// interface with one reference. The classes themselves stay inside the
// system library; hosts and tests see only their interfaces
// (platform/common/include/system_control_interfaces.h). Declared with the
// calling convention of their STDAPI definitions, which is __stdcall on
// Windows.
#pragma once

#include "com.h"
#include "system_control_interfaces.h"

extern "C" {
// IFilterGraph, IMediaEventSink, IQorGraphControl.
HRESULT STDAPICALLTYPE QorCreateFilterGraph(REFIID riid, void** ppv);
}
