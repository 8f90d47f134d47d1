/*
 * Builds indented JSON text in memory, one value at a time. m_bHasMembers is a stack with one flag
 * per open object or array: its top decides on commas, its depth on indentation. Callers must pair
 * Begin with End and follow each key with one value, as the writer does not check this.
 */
#include "host/common/json_writer.h"

#include <cmath>
#include <cstdio>

std::string CJsonWriter::Quote(const std::string& value) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative, pass the test for control
  // characters and get escaped.
  for (unsigned char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

void CJsonWriter::BeforeValue() {
  // A value after a key stays on the key's line; the key has already placed the comma and
  // indentation.
  if (m_bAfterKey) {
    m_bAfterKey = false;
    return;
  }
  if (m_bHasMembers.empty()) return;
  if (m_bHasMembers.back()) m_text += ",";
  m_text += "\n" + std::string(2 * m_bHasMembers.size(), ' ');
  m_bHasMembers.back() = true;
}

void CJsonWriter::Open(char bracket) {
  BeforeValue();
  m_text += bracket;
  m_bHasMembers.push_back(false);
}

void CJsonWriter::Close(char bracket) {
  if (m_bHasMembers.empty()) return;
  const bool bHadMembers = m_bHasMembers.back();
  m_bHasMembers.pop_back();
  // An empty container closes at once, as "[]"; otherwise the bracket goes on its own line,
  // indented for the level outside it.
  if (bHadMembers) m_text += "\n" + std::string(2 * m_bHasMembers.size(), ' ');
  m_text += bracket;
}

CJsonWriter& CJsonWriter::BeginObject() {
  Open('{');
  return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
  Close('}');
  return *this;
}

CJsonWriter& CJsonWriter::BeginArray() {
  Open('[');
  return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
  Close(']');
  return *this;
}

CJsonWriter& CJsonWriter::Key(const std::string& name) {
  BeforeValue();
  m_text += Quote(name) + ": ";
  m_bAfterKey = true;
  return *this;
}

CJsonWriter& CJsonWriter::String(const std::string& value) {
  BeforeValue();
  m_text += Quote(value);
  return *this;
}

CJsonWriter& CJsonWriter::Int(int64_t value) {
  BeforeValue();
  m_text += std::to_string(value);
  return *this;
}

CJsonWriter& CJsonWriter::Double(double value, int decimals) {
  BeforeValue();
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    m_text += "null";
    return *this;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  m_text += text;
  return *this;
}

CJsonWriter& CJsonWriter::Bool(bool value) {
  BeforeValue();
  m_text += value ? "true" : "false";
  return *this;
}

CJsonWriter& CJsonWriter::Null() {
  BeforeValue();
  m_text += "null";
  return *this;
}

// The final newline is added only when no object or array is open.
std::string CJsonWriter::Text() const { return m_bHasMembers.empty() ? m_text + "\n" : m_text; }
