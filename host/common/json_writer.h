// CJsonWriter: builds one JSON document as text, indented two spaces per
// level. The caller opens and closes objects and arrays and names each
// member with Key; commas, quoting and escapes are the writer's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CJsonWriter {
 public:
  CJsonWriter& BeginObject();
  CJsonWriter& EndObject();
  CJsonWriter& BeginArray();
  CJsonWriter& EndArray();
  // The name of the next member of the current object.
  CJsonWriter& Key(const std::string& name);
  CJsonWriter& String(const std::string& value);
  CJsonWriter& Int(int64_t value);
  // A number with up to `decimals` digits after the point, trailing zeros kept.
  CJsonWriter& Double(double value, int decimals);
  CJsonWriter& Bool(bool value);
  CJsonWriter& Null();

  // The document so far, with a final newline once it is complete.
  std::string Text() const;

  // The JSON form of a string, quotes included.
  static std::string Quote(const std::string& value);

 private:
  // Before a value: the comma and line break it needs.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string m_text;               // the document
  std::vector<bool> m_bHasMembers;  // per open object or array: something was written in it
  bool m_bAfterKey = false;         // a key was written and waits for its value
};
