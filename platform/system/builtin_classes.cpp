// The table of the system's own classes. Adding a class is one line here.
#include "platform/system/builtin_classes.h"

#include "media_guids.h"
#include "platform/system/filter_mapper.h"
#include "platform/system/system_objects.h"

namespace {

const QorBuiltinClass kBuiltinClasses[] = {
    {&CLSID_FilterMapper2, QorCreateFilterMapper},
    {&CLSID_FilterGraph, QorCreateFilterGraph},
};

}  // namespace

const QorBuiltinClass* QorFindBuiltinClass(REFCLSID clsid) {
  for (const QorBuiltinClass& entry : kBuiltinClasses) {
    if (*entry.clsid == clsid) return &entry;
  }
  return nullptr;
}
