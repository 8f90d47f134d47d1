/*
 * Decodes an extended dialog template from a byte buffer in one forward pass. ReadDialogTemplate
 * draws the header, the optional font block and then the items from a single cursor, so its
 * statements must stay in the template's field order. Failures aren't checked at each field: the
 * cursor remembers the first one, later reads yield zeros, and the result is settled at the end.
 */
#include "tests/windows/dialog_template_reader.h"

#include <cstring>

#include "window_ui.h"

namespace {

// A cursor over the template; a read past the end fails and leaves the
// cursor where it was, and the failure sticks.
class CTemplateCursor {
 public:
  CTemplateCursor(const BYTE* pb, size_t cb) : m_pb(pb), m_cb(cb) {}

  template <class T>
  T Read() {
    T value{};
    // m_at never exceeds m_cb, so the subtraction can't wrap, whereas m_at + sizeof(T) could.
    if (!m_bOk || m_cb - m_at < sizeof(T)) {
      m_bOk = false;
      return value;
    }
    std::memcpy(&value, m_pb + m_at, sizeof(T));
    m_at += sizeof(T);
    return value;
  }
  // A zero-terminated UTF-16 string.
  std::wstring ReadString() {
    std::wstring text;
    for (;;) {
      const WORD c = Read<WORD>();
      // A failed read also ends the loop, so an unterminated string can't spin.
      if (!m_bOk || c == 0) return text;
      text += static_cast<wchar_t>(c);
    }
  }
  TemplateName ReadName() {
    TemplateName name;
    const WORD first = Read<WORD>();
    if (first == 0xFFFF) {
      name.bOrdinal = true;
      name.ordinal = Read<WORD>();
    } else if (first != 0) {
      // The first word was consumed to tell the forms apart, so it is put back in front of the
      // rest.
      name.text = static_cast<wchar_t>(first) + ReadString();
    }
    return name;
  }
  void AlignTo4() {
    // Rounds up from the template's start, not the memory address: 5 becomes 8, and 8 stays 8.
    const size_t aligned = (m_at + 3) & ~static_cast<size_t>(3);
    if (aligned > m_cb) {
      m_bOk = false;
    } else {
      m_at = aligned;
    }
  }
  void Skip(size_t cb) {
    if (m_cb - m_at < cb) {
      m_bOk = false;
    } else {
      m_at += cb;
    }
  }
  bool Ok() const { return m_bOk; }

 private:
  const BYTE* m_pb;    // the template's bytes; borrowed
  size_t m_cb;         // their count
  size_t m_at = 0;     // the next byte to read, offset from the template's start
  bool m_bOk = true;   // no read has failed
};

}  // namespace

bool ReadDialogTemplate(const BYTE* pb, size_t cb, DialogTemplate* d) {
  CTemplateCursor in(pb, cb);
  if (in.Read<WORD>() != 1 || in.Read<WORD>() != 0xFFFF) return false;  // dlgVer, signature
  d->helpID = in.Read<DWORD>();
  d->exStyle = in.Read<DWORD>();
  d->style = in.Read<DWORD>();
  const WORD cItems = in.Read<WORD>();
  d->x = in.Read<SHORT>();
  d->y = in.Read<SHORT>();
  d->cx = in.Read<SHORT>();
  d->cy = in.Read<SHORT>();
  d->menu = in.ReadName();
  d->windowClass = in.ReadName();
  d->title = in.ReadString();
  if (d->style & (DS_SETFONT | DS_SHELLFONT)) {
    d->pointsize = in.Read<WORD>();
    d->weight = in.Read<WORD>();
    d->italic = in.Read<BYTE>();
    d->charset = in.Read<BYTE>();
    d->typeface = in.ReadString();
  }
  // Checking Ok() stops a large count from adding items long after the bytes ran out.
  for (WORD i = 0; i < cItems && in.Ok(); ++i) {
    in.AlignTo4();
    DialogItem item;
    item.helpID = in.Read<DWORD>();
    item.exStyle = in.Read<DWORD>();
    item.style = in.Read<DWORD>();
    item.x = in.Read<SHORT>();
    item.y = in.Read<SHORT>();
    item.cx = in.Read<SHORT>();
    item.cy = in.Read<SHORT>();
    item.id = in.Read<DWORD>();
    item.windowClass = in.ReadName();
    item.title = in.ReadName();
    in.Skip(in.Read<WORD>());  // creation data
    // An item cut short is still appended, so the contents count only when the function returns
    // true.
    d->items.push_back(item);
  }
  return in.Ok();
}

std::wstring PredefinedClassName(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return L"Button";
    case 0x0081: return L"Edit";
    case 0x0082: return L"Static";
    case 0x0083: return L"ListBox";
    case 0x0084: return L"ScrollBar";
    case 0x0085: return L"ComboBox";
    default: return L"";
  }
}
