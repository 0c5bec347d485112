#pragma once

#include "ui/screens/premium/plan_overview.h"
#include "ui/tab_state.h"

namespace morvane {

// The Premium tab: the plan overview, loaded when the tab is first shown and kept while the home
// screen lives.
class PremiumScreenState : public morvane::PlanOverview, public TabState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The home screen's Premium tab makes its own")

public:
    using PlanOverview::PlanOverview;

private:
    void tabShown(bool first) override {
        if (first)
            start();
    }
};

} // namespace morvane
