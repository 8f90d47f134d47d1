# qor_add_module(<target> SOURCES ... LIBS ...) builds an in-process server
# module: a MODULE library named <target>.ax (no "lib" prefix) that exports
# exactly DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
# DllUnregisterServer. Everything else, including the statically linked base
# classes, stays local to the module so that a host and several modules can
# each carry their own copy without interfering.
set(QOR_MODULE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/module_exports.map)
set(QOR_MODULE_EXPORTS_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_module_exports.cmake)

function(qor_add_module target)
  cmake_parse_arguments(QM "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${QM_SOURCES})
  qor_warnings(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".ax"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${QOR_MODULE_EXPORTS_MAP})
  target_link_libraries(${target} PRIVATE ${QM_LIBS})
  # The entry points live in the static base library; nothing in the module's
  # own sources refers to them, so ask the linker to pull them in. That also
  # brings the load-time hook that runs DllEntryPoint.
  target_link_options(${target} PRIVATE
    -Wl,--undefined=DllGetClassObject
    -Wl,--undefined=DllCanUnloadNow
    -Wl,--version-script=${QOR_MODULE_EXPORTS_MAP})
  # A test that the built file really exports nothing else.
  if(CMAKE_NM)
    add_test(NAME ${target}_exports
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${target}>
                     -P ${QOR_MODULE_EXPORTS_CHECK})
  endif()
endfunction()
