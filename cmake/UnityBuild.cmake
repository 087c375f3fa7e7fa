# The sanitizer builds of the test command compile several sources as one
# (CMAKE_UNITY_BUILD), which about halves their compile time. A source is
# compiled on its own when it would change the meaning of the sources after it (a
# file-scope using-directive or namespace alias other than those below) or
# when it defines a file-local helper under a name another source of its target also
# uses (listed below; the compiler reports those as redefinitions).
set(_lumivane_compiled_apart
  LumivaneKit/model/Uuid.cpp
  LumivaneKit/platform/ffmpeg/AudioTrackDecoder.cpp
  LumivaneKit/video/TextRecognitionSuite.cpp
  LumivaneKit/ui/IssueCards.cpp
  LumivaneKit/ui/LVPillBadge.cpp
  tests/model/ScanReportTest.cpp
  tests/media/QuickTimeAtomReaderTest.cpp
  tests/entry/MakeDemoCommandTest.cpp
  tests/entry/ScanCommandTest.cpp
  tests/ui/GammaSplitScreenSimulatorViewTest.cpp
)
list(TRANSFORM _lumivane_compiled_apart PREPEND ${PROJECT_SOURCE_DIR}/)

function(lumivane_keep_apart_in_unity_builds)
  get_property(_dirs DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(_dir IN ITEMS ${PROJECT_SOURCE_DIR} ${_dirs})
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
        continue()
      endif()
      get_target_property(_sources ${_target} SOURCES)
      set(_apart)
      foreach(_source IN LISTS _sources)
        get_filename_component(_path ${_source} ABSOLUTE BASE_DIR ${_dir})
        if(NOT _path MATCHES "\\.cpp$" OR NOT EXISTS ${_path})
          continue()
        endif()
        if(_path IN_LIST _lumivane_compiled_apart)
          list(APPEND _apart ${_path})
          continue()
        endif()
        file(STRINGS ${_path} _directives REGEX "^(using namespace |namespace [A-Za-z_]+ = )")
        # The project's own namespace and the tests' helpers may be opened: every source
        # works inside them anyway, and a clash there is a compile error, not a new meaning.
        list(FILTER _directives EXCLUDE REGEX "^using namespace (std|lumivane;|lumivane::test;|test;)|= std::")
        if(_directives)
          list(APPEND _apart ${_path})
        endif()
      endforeach()
      if(_apart)
        set_source_files_properties(${_apart} TARGET_DIRECTORY ${_target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

if(CMAKE_UNITY_BUILD)
  lumivane_keep_apart_in_unity_builds()
  # The watch-folder tests each carry helpers of the same names as their harness's.
  if(TARGET test_automation)
    set_target_properties(test_automation PROPERTIES UNITY_BUILD OFF)
  endif()
endif()
