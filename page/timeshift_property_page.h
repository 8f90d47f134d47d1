// CTimeshiftPropertyPage: the filter's property page. Three drop-down lists
// offer the AC-3, LPCM and subpicture sub-streams the filter's stream table
// describes; picking an entry switches the filter's pin of that kind at
// once through ITimeshiftControl, so there is nothing to apply.
#pragma once

#include "ifo/stream_info_table.h"
#include "platform/base/base_property_page.h"
#include "platform/base/com_ref.h"
#include "timeshift/timeshift_control.h"

class CTimeshiftPropertyPage : public CBasePropertyPage {
 public:
  // The creation function of the module's class table.
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

  CTimeshiftPropertyPage(LPUNKNOWN pUnk, HRESULT* phr);
  ~CTimeshiftPropertyPage() override = default;

  // Takes the object's ITimeshiftControl and a copy of its stream table;
  // E_NOINTERFACE for an object without the interface.
  HRESULT OnConnect(IUnknown* pUnknown) override;
  // Lets go of the control; E_UNEXPECTED when none is held.
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  // Selection changes of the three lists; everything else goes to the base.
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Refills the three lists from the table copy, marks the filter's current
  // selections and disables the lists left without entries of their own.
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
  StreamInfoTable m_Table;                // the filter's table as it was at connection
  // The id lists hold as many ids as the table has entries, so that every
  // entry listed can be picked, whatever table the control hands over.
  LONG m_aAc3Ids[kStreamInfoEntries];   // sub-stream id of each AC3 list entry, in list order
  int m_cAc3Ids;                        // entries of the AC3 list
  LONG m_aLpcmIds[kStreamInfoEntries];  // sub-stream id of each LPCM list entry, in list order
  int m_cLpcmIds;                       // entries of the LPCM list
};
