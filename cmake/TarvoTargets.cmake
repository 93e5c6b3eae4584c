# Shared precompiled headers: the headers nearly every file of a library includes, read once per target
# instead of once per batch. The services never see a widget header; the screens and the tests add the
# widget headers they nearly all use, and the tests their test frameworks.
set(TARVO_PCH_HEADERS
  <QString> <QStringList> <QVariant> <QVariantMap> <QList> <QHash> <QDateTime>
  <QObject> <QFuture> <QJsonDocument> <QJsonObject> <QJsonArray> <QPointer> <QTimer> <memory> <optional>
  <functional> <vector> <QCoroTask> <QCoroFuture>)
set(TARVO_UI_PCH_HEADERS
  <QWidget> <QLabel> <QLineEdit> <QComboBox> <QToolButton> <QDialog> <QFrame> <QVBoxLayout> <QHBoxLayout>
  <QScrollArea> <QStackedWidget> <QPainter>)
set(TARVO_TEST_PCH_HEADERS <gtest/gtest.h> <QTest> <QSignalSpy> <QTemporaryDir> <QDir> <QFile>)

# tarvo_use_pch(target [UI] [TESTS])
function(tarvo_use_pch target)
  set(headers ${TARVO_PCH_HEADERS})
  if("UI" IN_LIST ARGN)
    list(APPEND headers ${TARVO_UI_PCH_HEADERS})
  endif()
  if("TESTS" IN_LIST ARGN)
    list(APPEND headers ${TARVO_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Batched builds: the sources kept together in cmake/unity_groups.cmake (written by scripts/unity-groups)
# compile as one file each, so the compiler reads the Qt, coroutine and test headers once per batch. A
# source in no batch, such as one added since the list was written, compiles on its own.
function(tarvo_unity_group target group)
  set_property(GLOBAL APPEND PROPERTY TARVO_UNITY_GROUPS_${target} ${group})
  set_property(GLOBAL PROPERTY TARVO_UNITY_SOURCES_${group} ${ARGN})
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/unity_groups.cmake)

function(tarvo_batch target)
  if(NOT TARVO_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_property(groups GLOBAL PROPERTY TARVO_UNITY_GROUPS_${target})
  foreach(group IN LISTS groups)
    get_property(files GLOBAL PROPERTY TARVO_UNITY_SOURCES_${group})
    list(TRANSFORM files PREPEND "${PROJECT_SOURCE_DIR}/")
    set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()
