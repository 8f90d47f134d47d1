// The table of the system's own classes. Adding a class is one line here.
#include "platform/system/builtin_classes.h"

#include "media_guids.h"
#include "platform/system/filter_mapper.h"

namespace {

const QorBuiltinClass kBuiltinClasses[] = {
    {&CLSID_FilterMapper2, QorCreateFilterMapper},
};

}  // namespace

const QorBuiltinClass* QorFindBuiltinClass(REFCLSID clsid) {
  for (const QorBuiltinClass& entry : kBuiltinClasses) {
    if (*entry.clsid == clsid) return &entry;
  }
  return nullptr;
}
