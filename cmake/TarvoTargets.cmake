# Shared precompiled header: the Qt headers nearly every file includes.
set(TARVO_PCH_HEADERS
  <QString> <QStringList> <QVariant> <QVariantMap> <QList> <QHash> <QDateTime>
  <QObject> <QFuture> <QJsonDocument> <QJsonObject> <QJsonArray> <memory> <optional>
  <functional> <vector>)

function(tarvo_use_pch target)
  target_precompile_headers(${target} PRIVATE ${TARVO_PCH_HEADERS})
endfunction()
