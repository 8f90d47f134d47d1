// CTimeshiftPropertyPage: the filter's property page. Three drop-down lists
// offer the AC-3, LPCM and subpicture sub-streams the filter's stream table
// describes, followed by those the filter has met in the recording that the
// table does not list (all of them without an IFO), labelled "AC3[0x81]",
// "LPCM[0xa0]", "Subpicture[0x21]"; picking an entry switches the filter's
// pin of that kind at once through ITimeshiftControl, so there is nothing
// to apply.
#pragma once

#include "ifo/stream_info_table.h"
#include "platform/base/base_property_page.h"
#include "platform/base/com_ref.h"
#include "timeshift/timeshift_control.h"
#include "timeshift/timeshift_info.h"

class CTimeshiftPropertyPage : public CBasePropertyPage {
 public:
  // The creation function of the module's class table.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  CTimeshiftPropertyPage(LPUNKNOWN pUnk, HRESULT* phr);
  ~CTimeshiftPropertyPage() override = default;

  // Takes the object's ITimeshiftControl and a copy of its stream table,
  // and its ITimeshiftInfo where it has one; E_NOINTERFACE for an object
  // without ITimeshiftControl.
  HRESULT OnConnect(IUnknown* pUnknown) override;
  // Lets go of the control; E_UNEXPECTED when none is held.
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  // Selection changes of the three lists; everything else goes to the base.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // One entry of the AC3, LPCM or Subtitle list (after "-- No Subtitle --").
  struct ListEntry {
    LONG id;     // its sub-stream id
    bool bMet;   // met in the recording, not listed by the table
  };
  // As many as the table has entries and one kind has sub-stream ids.
  static constexpr int kMaxListEntries = kStreamInfoEntries + 32;
  // An entry the list offers, and its text.
  void AddEntry(int idList, ListEntry* pEntries, int* pcEntries, int index, const ListEntry& entry, const char* pszText,
                bool bCurrent);
  // Appends the sub-streams of `kind` the filter has met that the list
  // does not hold yet.
  void AddMetEntries(const TIMESHIFT_STREAM* pMet, LONG cMet, LONG kind, const char* pszCoding, int idList,
                     ListEntry* pEntries, int* pcEntries, int firstIndex, BYTE selected);

  // Refills the three lists from the table copy and what the filter has
  // met, marks the filter's current selections and disables the lists left
  // without entries of their own.
  void FillLists();
  // A pick in list idList: the filter switches to the entry now current.
  void OnSelectionChange(int idList);

  // The list of the dialog with that id; null while there is no dialog.
  HWND ListOf(int idList) const;
  // The five list operations, on the list with that id. They do nothing
  // while there is no dialog.
  void ResetList(int idList);
  void InsertItem(int idList, int index, const char* pszText);
  void SetCurrentItem(int idList, int index);
  int GetCurrentItem(int idList);
  void DisableList(int idList);

  CComRef<ITimeshiftControl> m_pControl;  // the connected filter's control, else empty
  CComRef<ITimeshiftInfo> m_pInfo;        // the connected filter's account of its input, else empty
  StreamInfoTable m_Table;        // the filter's table as it was at connection
  // The lists hold as many entries as the table has and the filter can
  // meet, so that every entry listed can be picked, whatever table the
  // control hands over.
  ListEntry m_aAc3[kMaxListEntries];        // each AC3 list entry, in list order
  int m_cAc3;                               // entries of the AC3 list
  ListEntry m_aLpcm[kMaxListEntries];       // each LPCM list entry, in list order
  int m_cLpcm;                              // entries of the LPCM list
  ListEntry m_aSubpicture[kMaxListEntries]; // each Subtitle list entry after "-- No Subtitle --"
  int m_cSubpicture;                        // entries of the Subtitle list after "-- No Subtitle --"
};
