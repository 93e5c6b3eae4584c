# Shared precompiled header: the Qt headers nearly every file includes.
set(TARVO_PCH_HEADERS
  <QString> <QStringList> <QVariant> <QVariantMap> <QList> <QHash> <QDateTime>
  <QObject> <QFuture> <QJsonDocument> <QJsonObject> <QJsonArray> <memory> <optional>
  <functional> <vector>)

function(tarvo_use_pch target)
  target_precompile_headers(${target} PRIVATE ${TARVO_PCH_HEADERS})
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
