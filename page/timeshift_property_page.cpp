#include "page/timeshift_property_page.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "ifo/stream_kind.h"
#include "page/timeshift_page_resources.h"
#include "window_ui.h"

namespace {

// The Subtitle list's first entry, which turns subpictures off.
constexpr char kNoSubtitle[] = "-- No Subtitle --";

// The valid entries of a table array whose count came from elsewhere: a
// count beyond the array, or below zero, must not lead the walk astray.
int EntriesOf(int32_t count) {
  if (count < 0) return 0;
  return count > kStreamInfoEntries ? kStreamInfoEntries : static_cast<int>(count);
}

// A label as a terminated string, even when its array holds no terminator.
template <size_t N>
struct CBoundedLabel {
  explicit CBoundedLabel(const char (&label)[N]) {
    std::memcpy(m_szText, label, N);
    m_szText[N] = '\0';
  }
  char m_szText[N + 1];  // the label's bytes and a terminator
};

}  // namespace

CUnknown* CALLBACK CTimeshiftPropertyPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  CUnknown* page = new (std::nothrow) CTimeshiftPropertyPage(pUnk, phr);
  if (page == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
  return page;
}

CTimeshiftPropertyPage::CTimeshiftPropertyPage(LPUNKNOWN pUnk, HRESULT*)
    : CBasePropertyPage(nullptr, pUnk, IDD_TIMESHIFT_PAGE, IDS_PAGE_TITLE),
      m_aAc3(),
      m_cAc3(0),
      m_aLpcm(),
      m_cLpcm(0),
      m_aSubpicture(),
      m_cSubpicture(0) {
  std::memset(&m_Table, 0, sizeof(m_Table));
}

HRESULT CTimeshiftPropertyPage::OnConnect(IUnknown* pUnknown) {
  if (pUnknown == nullptr) return E_POINTER;
  CComRef<ITimeshiftControl> control;
  HRESULT hr = pUnknown->QueryInterface(IID_ITimeshiftControl, control.ReceiveVoid());
  if (FAILED(hr) || !control) return E_NOINTERFACE;
  m_pControl = std::move(control);
  // What the filter met is a bonus: a control without it gives the table's
  // lists alone.
  CComRef<ITimeshiftInfo> info;
  if (FAILED(pUnknown->QueryInterface(IID_ITimeshiftInfo, info.ReceiveVoid()))) info.Reset();
  m_pInfo = std::move(info);
  // A control that fills nothing, or fails, leaves an empty table rather
  // than the previous connection's.
  std::memset(&m_Table, 0, sizeof(m_Table));
  if (FAILED(m_pControl->GetStreamInfo(&m_Table))) std::memset(&m_Table, 0, sizeof(m_Table));
  return S_OK;
}

HRESULT CTimeshiftPropertyPage::OnDisconnect() {
  if (!m_pControl) return E_UNEXPECTED;
  m_pControl.Reset();
  m_pInfo.Reset();
  // Without a control nothing is current any more.
  FillLists();
  return S_OK;
}

HRESULT CTimeshiftPropertyPage::OnActivate() {
  FillLists();
  return S_OK;
}

HRESULT CTimeshiftPropertyPage::OnDeactivate() { return S_OK; }

HRESULT CTimeshiftPropertyPage::OnApplyChanges() { return S_OK; }

INT_PTR CTimeshiftPropertyPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (id == IDC_AC3_LIST || id == IDC_LPCM_LIST || id == IDC_SUBTITLE_LIST) {
      if (HIWORD(wParam) == CBN_SELCHANGE) OnSelectionChange(id);
      return TRUE;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CTimeshiftPropertyPage::AddEntry(int idList, ListEntry* pEntries, int* pcEntries, int index,
                                      const ListEntry& entry, const char* pszText, bool bCurrent) {
  if (*pcEntries >= kMaxListEntries) return;
  InsertItem(idList, index, pszText);
  if (bCurrent) SetCurrentItem(idList, index);
  pEntries[(*pcEntries)++] = entry;
}

void CTimeshiftPropertyPage::AddMetEntries(const TIMESHIFT_STREAM* pMet, LONG cMet, LONG kind, const char* pszCoding,
                                           int idList, ListEntry* pEntries, int* pcEntries, int firstIndex,
                                           BYTE selected) {
  for (LONG i = 0; i < cMet; ++i) {
    const TIMESHIFT_STREAM& met = pMet[i];
    if (met.kind != kind || !met.bHasSubstream) continue;
    bool bListed = false;
    for (int e = 0; e < *pcEntries && !bListed; ++e) bListed = pEntries[e].id == met.bSubstreamId;
    if (bListed) continue;
    char szLabel[32];
    std::snprintf(szLabel, sizeof(szLabel), "%s[0x%02x]", pszCoding, met.bSubstreamId);
    AddEntry(idList, pEntries, pcEntries, firstIndex + *pcEntries, ListEntry{met.bSubstreamId, true}, szLabel,
             met.bSubstreamId == selected);
  }
}

void CTimeshiftPropertyPage::FillLists() {
  // Zero until an input connection gives the filter a parser.
  BYTE ac3 = 0, lpcm = 0, subpicture = 0;
  if (m_pControl && FAILED(m_pControl->GetSubstreams(&ac3, &lpcm, &subpicture))) {
    ac3 = lpcm = subpicture = 0;
  }
  // What the filter has met so far: read anew at each filling, as a
  // recording being played shows more of itself.
  std::vector<TIMESHIFT_STREAM> met;
  LONG cMet = 0;
  if (m_pControl && m_pInfo && SUCCEEDED(m_pInfo->GetStreams(0, nullptr, &cMet)) && cMet > 0) {
    met.resize(static_cast<size_t>(cMet));
    if (FAILED(m_pInfo->GetStreams(cMet, met.data(), &cMet))) cMet = 0;
    if (cMet > static_cast<LONG>(met.size())) cMet = static_cast<LONG>(met.size());
  } else {
    cMet = 0;
  }

  ResetList(IDC_AC3_LIST);
  ResetList(IDC_LPCM_LIST);
  ResetList(IDC_SUBTITLE_LIST);
  m_cAc3 = 0;
  m_cLpcm = 0;
  m_cSubpicture = 0;

  // Items go in at explicit indexes, so the lists' sort style does not
  // reorder them; the last entry matching a selection ends up current.
  const int audioCount = EntriesOf(m_Table.audioCount);
  for (int i = 0; i < audioCount; ++i) {
    const AudioStreamInfo& entry = m_Table.audio[i];
    const CBoundedLabel<sizeof(entry.label)> label(entry.label);
    const ListEntry listed{entry.substreamId, false};
    if (entry.kind == KIND_AC3) {
      AddEntry(IDC_AC3_LIST, m_aAc3, &m_cAc3, m_cAc3, listed, label.m_szText, entry.substreamId == ac3);
    } else if (entry.kind == KIND_LPCM) {
      AddEntry(IDC_LPCM_LIST, m_aLpcm, &m_cLpcm, m_cLpcm, listed, label.m_szText, entry.substreamId == lpcm);
    }
  }
  AddMetEntries(met.data(), cMet, KIND_AC3, "AC3", IDC_AC3_LIST, m_aAc3, &m_cAc3, 0, ac3);
  // DTS goes with AC-3, as a DVD lists it; its pick reaches the DTS pin.
  AddMetEntries(met.data(), cMet, KIND_DTS, "DTS", IDC_AC3_LIST, m_aAc3, &m_cAc3, 0, ac3);
  AddMetEntries(met.data(), cMet, KIND_LPCM, "LPCM", IDC_LPCM_LIST, m_aLpcm, &m_cLpcm, 0, lpcm);

  InsertItem(IDC_SUBTITLE_LIST, 0, kNoSubtitle);
  if (subpicture == SUBSTREAM_NONE) SetCurrentItem(IDC_SUBTITLE_LIST, 0);
  const int subpictureCount = EntriesOf(m_Table.subpictureCount);
  for (int i = 0; i < subpictureCount; ++i) {
    const SubpictureStreamInfo& entry = m_Table.subpictures[i];
    const CBoundedLabel<sizeof(entry.label)> label(entry.label);
    AddEntry(IDC_SUBTITLE_LIST, m_aSubpicture, &m_cSubpicture, i + 1, ListEntry{entry.substreamId, false},
             label.m_szText, entry.substreamId == subpicture);
  }
  AddMetEntries(met.data(), cMet, KIND_SUBPICTURE, "Subpicture", IDC_SUBTITLE_LIST, m_aSubpicture, &m_cSubpicture, 1,
                subpicture);

  // "-- No Subtitle --" alone does not make a list worth offering. The page
  // never enables a list: the template creates them enabled.
  if (m_cAc3 == 0) DisableList(IDC_AC3_LIST);
  if (m_cLpcm == 0) DisableList(IDC_LPCM_LIST);
  if (m_cSubpicture == 0) DisableList(IDC_SUBTITLE_LIST);
}

void CTimeshiftPropertyPage::OnSelectionChange(int idList) {
  if (!m_pControl) return;
  const int index = GetCurrentItem(idList);
  if (index < 0) return;
  // The control answers S_OK whatever happened; there is nothing to check.
  // A sub-stream met in the recording may have no pin yet (it showed only
  // beyond the probe window): its pin is made first, then switched to it.
  auto pick = [this](LONG kind, const ListEntry& entry) {
    // A DTS stream has a pin only where the filter found it; making an AC-3
    // pin for it would be wrong.
    const bool bDts = kind == KIND_AC3 && IsDtsSubstreamId(uint8_t(entry.id));
    if (entry.bMet && !bDts) m_pControl->AddStream(kind);
    m_pControl->SetSubstream(kind, entry.id);
  };
  switch (idList) {
    case IDC_AC3_LIST:
      if (index < m_cAc3) pick(KIND_AC3, m_aAc3[index]);
      break;
    case IDC_LPCM_LIST:
      if (index < m_cLpcm) pick(KIND_LPCM, m_aLpcm[index]);
      break;
    case IDC_SUBTITLE_LIST: {
      if (index > m_cSubpicture) return;
      if (index > 0 && m_aSubpicture[index - 1].bMet) {
        pick(KIND_SUBPICTURE, m_aSubpicture[index - 1]);
        break;
      }
      const LONG substreamId = index > 0 ? m_aSubpicture[index - 1].id : SUBSTREAM_NONE;
      m_pControl->SetSubstream(KIND_SUBPICTURE, substreamId);
      // A recording whose subpictures were not seen yet has no pin for them:
      // this makes one, so that the choice has somewhere to go.
      m_pControl->AddStream(KIND_SUBPICTURE);
      break;
    }
    default:
      break;
  }
}

HWND CTimeshiftPropertyPage::ListOf(int idList) const {
  return m_Dlg != nullptr ? GetDlgItem(m_Dlg, idList) : nullptr;
}

void CTimeshiftPropertyPage::ResetList(int idList) {
  HWND list = ListOf(idList);
  if (list != nullptr) SendMessage(list, CB_RESETCONTENT, 0, 0);
}

void CTimeshiftPropertyPage::InsertItem(int idList, int index, const char* pszText) {
  HWND list = ListOf(idList);
  if (list != nullptr) SendMessage(list, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(pszText));
}

void CTimeshiftPropertyPage::SetCurrentItem(int idList, int index) {
  HWND list = ListOf(idList);
  if (list != nullptr) SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int CTimeshiftPropertyPage::GetCurrentItem(int idList) {
  HWND list = ListOf(idList);
  if (list == nullptr) return -1;
  return static_cast<int>(SendMessage(list, CB_GETCURSEL, 0, 0));
}

void CTimeshiftPropertyPage::DisableList(int idList) {
  HWND list = ListOf(idList);
  if (list != nullptr) EnableWindow(list, FALSE);
}
