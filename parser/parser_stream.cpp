/*
 * Starts each record delivering cut payloads, until UpdateDeliveryModes finds its pin connected
 * for PES.
 */
#include "parser/parser_stream.h"

CParserStream::CParserStream(LONG kind, BYTE streamId, BOOL bHasSubstream, BYTE substreamId,
                             LONG cbPayloadSkip)
    : m_kind(kind),
      m_streamId(streamId),
      m_bHasSubstream(bHasSubstream),
      m_cbPayloadSkip(cbPayloadSkip),
      m_substreamId(substreamId),
      m_bWholePacket(FALSE) {}

// Deletes neither m_pSink nor m_pNext: both are raw pointers.
CParserStream::~CParserStream() = default;
