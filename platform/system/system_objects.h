// Creation functions of the run-time system's own objects: the filter graph,
// the asynchronous file source and the sink filter. Each answers like a class
// factory's CreateInstance: the requested interface with one reference.
// The classes themselves stay inside the system library; hosts and tests see
// only their interfaces (platform/common/include/system_control_interfaces.h
// and file_source_interfaces.h). Declared with the calling convention of
// their STDAPI definitions, which is __stdcall on Windows.
#pragma once

#include "com.h"
#include "file_source_interfaces.h"
#include "system_control_interfaces.h"

extern "C" {
// IFilterGraph, IMediaEventSink, IQorGraphControl.
HRESULT STDAPICALLTYPE QorCreateFilterGraph(REFIID riid, void** ppv);
// IBaseFilter, IFileSourceFilter, IQorFileSourceInfo.
HRESULT STDAPICALLTYPE QorCreateFileSource(REFIID riid, void** ppv);
// A reader over a file without a filter around it, for code that needs only
// an IAsyncReader: IAsyncReader, IQorFileSourceInfo. Fails when the file
// cannot be opened.
HRESULT STDAPICALLTYPE QorCreateFileReader(LPCOLESTR pszFileName, REFIID riid, void** ppv);
// IBaseFilter, IQorSinkControl.
HRESULT STDAPICALLTYPE QorCreateSinkFilter(REFIID riid, void** ppv);
}
