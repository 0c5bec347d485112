/*
 * Numbers the plan requests and stores an answer only while its number is still the latest.
 */
#include "ui/plan_loader.h"

#include "services/plan_service.h"

#include <QPointer>

namespace morvane {

PlanLoader::PlanLoader(PlanService& plans, QObject* parent) : QObject(parent), m_plans(plans) {}

void PlanLoader::load(bool forceRefresh) {
    fetch(forceRefresh, ++m_generation);
}

void PlanLoader::adopt(PlanStatus status) {
    ++m_generation;
    m_status = std::move(status);
    emit answered();
}

QCoro::Task<> PlanLoader::fetch(bool forceRefresh, quint64 generation) {
    QPointer<PlanLoader> self(this);
    std::optional<PlanStatus> status;
    try {
        status = co_await m_plans.getPlanStatus(forceRefresh);
    } catch (...) {
        status.reset();
    }
    // If loads 1 and 2 both run, m_generation is 2 and answer 1 ends here. self is tested first,
    // as a deleted loader has no m_generation to read.
    if (!self || generation != m_generation)
        co_return;
    m_status = std::move(status);
    emit answered();
}

} // namespace morvane
