# Precompiled headers. Every source of the project parses the same standard and
# third-party headers (GoogleTest and Qt Widgets above all), and parsing takes more than
# half of a test source's compile time; each group of targets that compiles with the same
# flags parses them once. Only headers outside the project are precompiled, so a source
# still has to include what it uses, and a change to a project header rebuilds nothing
# more than before. -DLUMIVANE_PRECOMPILE_HEADERS=OFF compiles without them.
option(LUMIVANE_PRECOMPILE_HEADERS "Precompile the standard and third-party headers" ON)

set(_lumivane_pch_std
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map>
  <memory> <mutex> <optional> <set> <sstream> <stdexcept> <stop_token> <string>
  <string_view> <thread> <utility> <vector>)
set(_lumivane_pch_qt
  <QApplication> <QColor> <QFontMetricsF> <QHBoxLayout> <QImage> <QLabel> <QObject>
  <QPainter> <QPainterPath> <QPointer> <QString> <QVBoxLayout> <QWidget>)
set(_lumivane_pch_test <gtest/gtest.h>)
set(_lumivane_pch_qt_test <QSignalSpy> <QTest>)

# lumivane_precompile(<owner> HEADERS <headers...> [SHARED_WITH <targets...>])
# The owner precompiles the headers; targets compiled with the same flags reuse them.
function(lumivane_precompile owner)
  cmake_parse_arguments(ARG "" "" "HEADERS;SHARED_WITH" ${ARGN})
  if(NOT TARGET ${owner})
    return()
  endif()
  target_precompile_headers(${owner} PRIVATE ${ARG_HEADERS})
  foreach(_target IN LISTS ARG_SHARED_WITH)
    if(TARGET ${_target})
      target_precompile_headers(${_target} REUSE_FROM ${owner})
    endif()
  endforeach()
endfunction()

if(LUMIVANE_PRECOMPILE_HEADERS)
  # Built with options of its own (see the top-level CMakeLists.txt).
  set_source_files_properties(LumivaneKit/platform/ocr/OcrImageOps.cpp TARGET_DIRECTORY lumivane_platform
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  lumivane_precompile(lumivane_model HEADERS ${_lumivane_pch_std}
                      SHARED_WITH lumivane_platform lumivane_media lumivane_video lumivane_audio lumivane_pipeline)
  lumivane_precompile(lumivane_app HEADERS ${_lumivane_pch_std} ${_lumivane_pch_qt})
  lumivane_precompile(test_model HEADERS ${_lumivane_pch_std} ${_lumivane_pch_test}
                      SHARED_WITH test_platform test_media test_video test_audio test_pipeline test_entry)
  lumivane_precompile(test_state HEADERS ${_lumivane_pch_std} ${_lumivane_pch_test} ${_lumivane_pch_qt}
                      ${_lumivane_pch_qt_test} SHARED_WITH test_ui test_automation)
endif()
