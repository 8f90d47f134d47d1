// What the VobSub index of a recording's subpicture stream states: the
// video's frame size (from its sequence header), the palette of the IFO's
// program chain where an IFO was loaded (else CVobSubWriter's default) and
// the language the IFO gives the sub-stream.
#pragma once

#include <string>

#include "host/formats/vobsub_writer.h"
#include "host/graph/host_graph.h"

// For sub-stream `substreamId` of the recording at `path` connected in
// `graph`; bIfoLoaded: the filter's stream table came from an IFO.
VobSubSettings VobSubSettingsFor(CHostGraph& graph, const std::string& path, BYTE substreamId, bool bIfoLoaded);
