// What the property-frame tests know of the page module (page_module.ax):
// an object that names one property page, the page's class, and the ids of
// the page's dialog.
#pragma once

#include "com.h"

// The object: answers ISpecifyPropertyPages with CLSID_QorPickPage, and
// IPersist with its own class id, by which the page knows it.
QOR_DEFINE_GUID(CLSID_QorPageOwner, 0x0f3c7d1e, 0x5b2a, 0x4e61, 0x8d, 0x0c, 0x7a, 0x93, 0x21, 0x4b, 0x66, 0x10);
// The page: one drop-down list and a status line that tells what was picked.
QOR_DEFINE_GUID(CLSID_QorPickPage, 0x0f3c7d1e, 0x5b2a, 0x4e61, 0x8d, 0x0c, 0x7a, 0x93, 0x21, 0x4b, 0x66, 0x11);

#define QOR_PICK_PAGE_TITLE L"Pick Page"
#define QOR_PICK_PAGE_LIST 1000    // the list: "alpha", "beta", "gamma"
#define QOR_PICK_PAGE_STATUS 1001  // "picked <index>" after each pick
