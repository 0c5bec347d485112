import QtQuick
import QtQuick.Layouts
import Morvane

// The Profile tab: the sign-in card for a guest, who is signed in and on which plan, the detail
// sheets, Settings and Logout; the sheets and the account dialogs open over the window.
ScrollPage {
    id: root
    readonly property ProfileScreenState logic: Ui.profile

    title: Texts.profileTitle
    canGoBack: false
    barColor: "transparent"
    scroller.objectName: "profileScroll"
    spacing: MorvaneTheme.pageSpacing

    GuestProfileCard {
        objectName: "guestProfileCard"
        visible: root.logic.isGuest
        Layout.fillWidth: true
        Layout.bottomMargin: MorvaneTheme.spacingS
        onLoginRequested: root.logic.openLogin()
    }

    // Who is signed in, and the plan.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingXs
        Layout.bottomMargin: MorvaneTheme.spacingM
        spacing: MorvaneTheme.spacingM

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: MorvaneTheme.avatarSize
            Layout.preferredHeight: MorvaneTheme.avatarSize
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                gradient: Gradient {
                    GradientStop { position: 0.0; color: MorvaneTheme.accent }
                    GradientStop { position: 1.0; color: MorvaneTheme.planBlue }
                }
                border.width: MorvaneTheme.avatarRingWidth
                border.color: MorvaneTheme.avatarRing
                Icon {
                    anchors.centerIn: parent
                    glyph: Icons.person
                    size: MorvaneTheme.iconSizeHero
                }
            }
            Rectangle {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: MorvaneTheme.avatarBadgeSize
                height: MorvaneTheme.avatarBadgeSize
                radius: width / 2
                color: MorvaneTheme.connected
                border.width: MorvaneTheme.avatarBadgeRingWidth
                border.color: MorvaneTheme.background
                Icon {
                    anchors.centerIn: parent
                    glyph: Icons.verifiedUser
                    size: MorvaneTheme.iconSizeTiny
                }
            }
        }
        Text {
            objectName: "profileEmail"
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingXs
            text: root.logic.emailText
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.titleSize
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PlanBadge {
            objectName: "profilePlanBadge"
            Layout.alignment: Qt.AlignHCenter
            text: root.logic.planCodeText
        }
        Text {
            objectName: "profileExpiry"
            Layout.fillWidth: true
            text: root.logic.expiryText
            textFormat: Text.PlainText
            color: MorvaneTheme.textSecondary
            font.pixelSize: MorvaneTheme.detailSize
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    SettingTile {
        objectName: "profileAccountItem"
        visible: root.logic.isLoggedInUser
        Layout.fillWidth: true
        glyph: Icons.person
        title: Texts.profileAccountTitle
        subtitle: root.logic.emailText
        singleLineSubtitle: true
        onClicked: root.logic.showAccountInformation()
    }
    SettingTile {
        objectName: "profileSubscriptionItem"
        visible: root.logic.isLoggedInUser
        Layout.fillWidth: true
        glyph: Icons.premium
        title: Texts.profileSubscriptionTitle
        subtitle: root.logic.subscriptionSubtitle
        singleLineSubtitle: true
        onClicked: root.logic.showSubscription()
    }
    SettingTile {
        objectName: "profileUsageItem"
        Layout.fillWidth: true
        glyph: Icons.barChart
        title: Texts.profileUsageTitle
        subtitle: root.logic.usageSubtitle
        singleLineSubtitle: true
        onClicked: root.logic.showUsageStatistics()
    }
    SettingTile {
        objectName: "profileSettingsItem"
        Layout.fillWidth: true
        glyph: Icons.settings
        title: Texts.settingsTitle
        subtitle: Texts.profileSettingsSubtitle
        singleLineSubtitle: true
        onClicked: root.logic.openSettings()
    }

    ProfileButton {
        objectName: "profileLogoutButton"
        visible: root.logic.isLoggedInUser
        Layout.fillWidth: true
        Layout.topMargin: MorvaneTheme.spacingM
        text: Texts.profileLogoutButton
        glyph: Icons.logout
        tone: MorvaneTheme.danger
        filled: true
        busy: root.logic.loggingOut
        busyText: Texts.profileLogoutButton
        onClicked: root.logic.requestLogout()
    }
}
