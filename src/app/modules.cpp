#include "app/modules.h"

#include "app/app_context.h"

namespace tarvo::app {

data::DatabaseService::Config databaseConfig(AppContext& context)
{
    data::DatabaseService::Config config;
    config.dataFolder = context.dataFolder();
    return config;
}

} // namespace tarvo::app
