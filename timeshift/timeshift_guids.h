// The identities of the product: the filter's class, its property page's
// class and the filter's interfaces of our own. Chosen once; never change
// them, as registrations and hosts store them.
#pragma once

#include "guid.h"

// {D6CF10BE-D4AA-410B-97D7-01D79E824D0A}: "Qor MPEG TimeShift".
QOR_DEFINE_GUID(CLSID_QorMpegTimeshift, 0xd6cf10be, 0xd4aa, 0x410b, 0x97, 0xd7, 0x01, 0xd7, 0x9e, 0x82, 0x4d, 0x0a);
// {4946B33E-1AAB-4DFB-9A87-D46E05A5DE64}: "Timeshift Property".
QOR_DEFINE_GUID(CLSID_TimeshiftPropertyPage, 0x4946b33e, 0x1aab, 0x4dfb, 0x9a, 0x87, 0xd4, 0x6e, 0x05, 0xa5, 0xde, 0x64);
// {F7C12C44-5BB3-472C-B9EC-7397BAD28F90}: ITimeshiftControl.
QOR_DEFINE_GUID(IID_ITimeshiftControl, 0xf7c12c44, 0x5bb3, 0x472c, 0xb9, 0xec, 0x73, 0x97, 0xba, 0xd2, 0x8f, 0x90);
// {8D315F1F-0E69-49D6-8A6E-D771E69F7DF5}: ITimeshiftInfo.
QOR_DEFINE_GUID(IID_ITimeshiftInfo, 0x8d315f1f, 0x0e69, 0x49d6, 0x8a, 0x6e, 0xd7, 0x71, 0xe6, 0x9f, 0x7d, 0xf5);
// {022EFFC0-4C85-404D-872B-67A84A888A0C}: ITimeshiftRecording.
QOR_DEFINE_GUID(IID_ITimeshiftRecording, 0x022effc0, 0x4c85, 0x404d, 0x87, 0x2b, 0x67, 0xa8, 0x4a, 0x88, 0x8a, 0x0c);
