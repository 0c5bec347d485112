#pragma once

#include "ui/page_state.h"
#include "ui/screens/premium/plan_overview.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvane {

// One opening of the plans page (from Settings): a plan overview of its own, loaded as the page
// opens and gone with it.
class PlansPageState : public morvane::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The navigator makes one for each opening of the plans page")
    Q_PROPERTY(morvane::PlanOverview* overview READ overview CONSTANT)
    Q_MOC_INCLUDE("ui/screens/premium/plan_overview.h")

public:
    PlansPageState(PlanOverview::Services services, Navigator& navigator, QObject* parent = nullptr);

    PlanOverview* overview() const { return m_overview; }

private:
    PlanOverview* m_overview;
};

} // namespace morvane
