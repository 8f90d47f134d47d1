# The Windows form of the module (included by module/CMakeLists.txt when
# building for Windows): its resources. The property page's dialog and title
# come from the module's resource table through a resource script the build
# writes with a tool compiled for the build machine; the version information
# from module/version_info.h, which the Linux build's version note uses too.
find_program(QOR_HOST_CXX NAMES c++ g++ clang++)
if(NOT QOR_HOST_CXX)
  message(FATAL_ERROR "A C++ compiler for the build machine is needed to write the module's resources")
endif()

set(QOR_RESOURCE_WRITER_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/win32/resource_script_writer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/resource_table.cpp
    ${PROJECT_SOURCE_DIR}/page/timeshift_page_resources.cpp)
set(QOR_RESOURCE_WRITER ${CMAKE_CURRENT_BINARY_DIR}/resource_script_writer)
set(QOR_RESOURCE_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/module_resources.rc)
# The tool sees the tables exactly as the Linux build compiles them.
add_custom_command(
  OUTPUT ${QOR_RESOURCE_SCRIPT}
  COMMAND ${QOR_HOST_CXX} -std=c++17 -Wall -Wextra
          -I${PROJECT_SOURCE_DIR}/platform/include -I${PROJECT_SOURCE_DIR}/platform/common/include
          -I${PROJECT_SOURCE_DIR} ${QOR_RESOURCE_WRITER_SOURCES} -o ${QOR_RESOURCE_WRITER}
  COMMAND ${QOR_RESOURCE_WRITER} ${QOR_RESOURCE_SCRIPT}
  DEPENDS ${QOR_RESOURCE_WRITER_SOURCES} ${PROJECT_SOURCE_DIR}/page/timeshift_page_resources.h
  COMMENT "Writing the module's dialogs and strings as a resource script"
  VERBATIM)

target_sources(QorMpegTimeshift PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/win32/module.rc)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/win32/module.rc PROPERTIES
                            OBJECT_DEPENDS "${QOR_RESOURCE_SCRIPT};${CMAKE_CURRENT_SOURCE_DIR}/version_info.h")
target_include_directories(QorMpegTimeshift PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

# The shipped file sits at the top of the build folder: build/windows-x86/QorMpegTimeshift.ax or build/windows-x64/QorMpegTimeshift.ax.
set_target_properties(QorMpegTimeshift PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
