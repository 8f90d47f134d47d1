// Creation functions of the run-time system's own objects: the filter graph,
// the asynchronous file source and the sink filter. Each answers like a class
// factory's CreateInstance: the requested interface with one reference.
// The classes themselves stay inside the system library; hosts and tests see
// only their interfaces (platform/include/system_control_interfaces.h and
// file_source_interfaces.h).
#pragma once

#include "com.h"
#include "file_source_interfaces.h"
#include "system_control_interfaces.h"

extern "C" {
// IFilterGraph, IMediaEventSink, IQorGraphControl.
HRESULT QorCreateFilterGraph(REFIID riid, void** ppv);
// IBaseFilter, IFileSourceFilter, IQorFileSourceInfo.
HRESULT QorCreateFileSource(REFIID riid, void** ppv);
// A reader over a file without a filter around it, for code that needs only
// an IAsyncReader: IAsyncReader, IQorFileSourceInfo. Fails when the file
// cannot be opened.
HRESULT QorCreateFileReader(LPCOLESTR pszFileName, REFIID riid, void** ppv);
// IBaseFilter, IQorSinkControl.
HRESULT QorCreateSinkFilter(REFIID riid, void** ppv);
}
