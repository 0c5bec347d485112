#pragma once

#include "ui/overlay_state.h"

#include <QtQml/qqmlregistration.h>

namespace morvane {

class ProfileScreenState;

// One opening of the profile's detail sheet (account, subscription or usage), an overlay the
// profile opens with a sheet and ends when the sheet closes. What the sheet shows is the profile's.
class SheetState : public morvane::OverlayState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The profile makes one for each opening of a sheet")
    Q_PROPERTY(morvane::ProfileScreenState* profile READ profile CONSTANT)
    Q_MOC_INCLUDE("ui/screens/profile/profile_screen_state.h")

public:
    explicit SheetState(ProfileScreenState& profile, QObject* parent = nullptr)
        : OverlayState(parent), m_profile(profile) {}

    ProfileScreenState* profile() const { return &m_profile; }

private:
    ProfileScreenState& m_profile;
};

} // namespace morvane
