#pragma once

#include "models/plan_status.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace morvane {

class PlanService;

// The plan status a screen shows through its own request. Each load replaces the request before
// it: only the latest request's answer is taken, and a replaced one's answer is dropped however
// late or early it comes. Until the latest answers, the status before it stays. A failed request
// leaves no status (the screen shows its case without one); failures are not reported.
class PlanLoader : public QObject {
    Q_OBJECT
public:
    PlanLoader(PlanService& plans, QObject* parent);

    void load(bool forceRefresh = true);
    // A status fetched elsewhere becomes the one shown, as if it were the latest answer.
    void adopt(PlanStatus status);
    const std::optional<PlanStatus>& status() const { return m_status; }

signals:
    // The latest request has answered, or failed.
    void answered();

private:
    QCoro::Task<> fetch(bool forceRefresh, quint64 generation);

    PlanService& m_plans;
    std::optional<PlanStatus> m_status;
    quint64 m_generation = 0;
};

} // namespace morvane
