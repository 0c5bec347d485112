#include "ui/screens/premium/plans_page_state.h"

#include "ui/screens/premium/plan_overview.h"

namespace morvane {

PlansPageState::PlansPageState(PlanOverview::Services services, Navigator& navigator, QObject* parent)
    : PageState(navigator, parent), m_overview(new PlanOverview(services, navigator, this)) {
    m_overview->start();
}

} // namespace morvane
