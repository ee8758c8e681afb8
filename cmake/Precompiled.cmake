# Precompiled headers. Most of a file's compile time goes into the Qt headers (and, from the
# graphs up, QCustomPlot's, which bring all of Qt Widgets): each build folder parses them once
# per set instead of once per file. Every target reuses its set's header, so the sets are
# built four times in all, not once per program.
#
# The sets add system headers only. A file that forgets one of them still compiles here, so
# the lint configuration (scripts/lint) turns them off with CMAKE_DISABLE_PRECOMPILE_HEADERS
# and clang-tidy reads each changed file as it stands.

set(GRENDALUX_PCH_CORE
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstring>
  <deque> <functional> <limits> <map> <memory> <mutex> <optional> <span> <string> <thread>
  <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QLocale> <QObject>
  <QString> <QStringList> <QThread> <QTimer>)
set(GRENDALUX_PCH_WIDGETS ${GRENDALUX_PCH_CORE} <qcustomplot.h>)
set(GRENDALUX_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)

# grendalux_pch_set(NAME HEADERS... LIBS libs...): the target grendalux_pch_NAME that builds
# the set's header with the flags its users have.
function(grendalux_pch_set name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  add_library(grendalux_pch_${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/Precompiled.cpp)
  set_target_properties(grendalux_pch_${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(grendalux_pch_${name} PRIVATE ${P_LIBS})
  target_precompile_headers(grendalux_pch_${name} PRIVATE ${P_HEADERS})
endfunction()

# grendalux_precompiled(TARGET SET): TARGET's files start with SET's precompiled header. SET is
# core (Qt Core), widgets (Qt Widgets and QCustomPlot), test_core or test_widgets (the same
# with GoogleTest); the target must link what the set's headers need.
function(grendalux_precompiled target set)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  if(NOT TARGET grendalux_pch_${set})
    find_package(Qt6 REQUIRED COMPONENTS Core Widgets PrintSupport)
    find_package(QCustomPlotQt6 QUIET)
    if(set STREQUAL "core")
      grendalux_pch_set(core HEADERS ${GRENDALUX_PCH_CORE} LIBS Qt6::Core)
    elseif(set STREQUAL "widgets")
      grendalux_pch_set(widgets HEADERS ${GRENDALUX_PCH_WIDGETS}
        LIBS Qt6::Widgets Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6)
    elseif(set STREQUAL "test_core")
      grendalux_pch_set(test_core HEADERS ${GRENDALUX_PCH_CORE} ${GRENDALUX_PCH_TEST}
        LIBS Qt6::Core GTest::gtest)
    elseif(set STREQUAL "test_widgets")
      grendalux_pch_set(test_widgets HEADERS ${GRENDALUX_PCH_WIDGETS} ${GRENDALUX_PCH_TEST}
        LIBS Qt6::Widgets Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6 GTest::gtest)
    else()
      message(FATAL_ERROR "grendalux_precompiled(${target}): no set \"${set}\"")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM grendalux_pch_${set})
endfunction()
