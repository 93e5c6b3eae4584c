#include "app/modules.h"

#include "app/app_context.h"
#include "auth/first_run_seeds.h"
#include "catalog/catalog_schema.h"

namespace tarvo::app {

data::DatabaseService::Config databaseConfig(AppContext& context)
{
    data::DatabaseService::Config config;
    config.dataFolder = context.dataFolder();
    auth::installFirstRunSeeds(config.hooks, context.initialAdminPasswordSource(), context.sharedClock());
    config.afterOpen.push_back(&catalog::prepareCatalogSchema);
    return config;
}

} // namespace tarvo::app
