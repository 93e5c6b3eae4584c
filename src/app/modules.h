#pragma once

#include "app/startup_sequence.h"
#include "data/database_service.h"

namespace tarvo::app {

class AppContext;

// The subsystems' contributions to the database: first-run seeds, upgrade steps, the steps run right
// after opening and the background maintenance. Each subsystem adds its part here.
data::DatabaseService::Config databaseConfig(AppContext& context);

// The start-up steps each subsystem brings: the window decision, the device start, the window
// manager, the stored passwords, the POS preferences, categories, business type, branches and the cloud
// pairing state. A step whose service has not been registered here is skipped. Still unregistered:
// the customer display application, the device start, the restaurant services, the branch services
// and the pairing state; the business profile is the retail stand-in.
StartupSteps startupSteps(AppContext& context);

} // namespace tarvo::app
