// The media type of an MPEG-2 video stream.
#pragma once

#include "parser/sequence_header.h"
#include "platform/base/media_type.h"

// Builds the MPEG-2 video type (MPEG2VIDEOINFO with the sequence header
// behind it) into *pmt. E_OUTOFMEMORY when the format block cannot be had.
HRESULT BuildMpeg2VideoType(const SequenceHeaderInfo& info, CMediaType* pmt);
