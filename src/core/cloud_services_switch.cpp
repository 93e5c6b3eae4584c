/*
 * Starts and stops the registered jobs in registration order, skipping empty callbacks.
 */
#include "core/cloud_services_switch.h"

namespace tarvo::core {

void CloudServicesSwitch::startCloudServices()
{
    if (m_started)
        return;
    // Set before the jobs run, so a job that calls back into start returns at once.
    m_started = true;
    for (const Job& job : m_jobs) {
        if (job.start)
            job.start();
    }
}

void CloudServicesSwitch::stopCloudServices()
{
    if (!m_started)
        return;
    m_started = false;
    for (const Job& job : m_jobs) {
        if (job.stop)
            job.stop();
    }
}

} // namespace tarvo::core
