import QtQuick
import QtQuick.Layouts
import Morvane

// The plan the account is on, in its colour fading to blue; guests get the way to sign in.
Item {
    id: card
    property PlanOverview logic
    readonly property color tint: MorvaneTheme.toneColor(logic.planTone)

    implicitHeight: column.implicitHeight + 2 * MorvaneTheme.spacingHuge

    GradientRect {
        anchors.fill: parent
        radius: MorvaneTheme.radiusPlanCard
        startColor: card.tint
        endColor: MorvaneTheme.planBlue
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: MorvaneTheme.spacingHuge
        spacing: MorvaneTheme.spacingL

        Icon {
            objectName: "currentPlanIcon"
            glyph: card.logic.paid ? Icons.premium : Icons.shield
            size: MorvaneTheme.iconSizeDisplay
        }
        Text {
            objectName: "currentPlanTitle"
            Layout.fillWidth: true
            text: card.logic.title
            textFormat: Text.PlainText
            color: MorvaneTheme.textPrimary
            font.pixelSize: MorvaneTheme.headlineSmallSize
            font.weight: Font.Black
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "currentPlanSubtitle"
            Layout.fillWidth: true
            text: card.logic.subtitle
            textFormat: Text.PlainText
            color: MorvaneTheme.textOnTint
            font.pixelSize: MorvaneTheme.bodySize
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PrimaryButton {
            objectName: "loginRegisterButton"
            visible: card.logic.isGuest
            Layout.fillWidth: true
            Layout.topMargin: MorvaneTheme.spacingS
            label: Texts.loginRegisterButton
            tone: MorvaneTheme.textPrimary
            textColor: card.tint
            focusColor: MorvaneTheme.planBlue
            onClicked: card.logic.openLogin()
        }
    }
}
