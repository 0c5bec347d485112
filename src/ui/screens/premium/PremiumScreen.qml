import QtQuick
import QtQuick.Layouts
import Morvane

// "Plans & Features": the account's plan, what the paid plans offer, and where to learn more. The
// third home tab, and the plans page opened from Settings (with a back control).
ScrollPage {
    id: root
    // The tab's state, or the plans page's own for this opening.
    property PlanOverview logic: Ui.premium

    title: Texts.premiumTitle
    canGoBack: false
    barColor: "transparent"
    scroller.objectName: "premiumScroll"
    spacing: MorvaneTheme.pageSpacing

    CurrentPlanCard {
        objectName: "currentPlanCard"
        logic: root.logic
        Layout.fillWidth: true
    }

    SectionLabel {
        Layout.topMargin: MorvaneTheme.spacingL
        text: Texts.premiumAvailablePlans
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.titleSmallSize
        font.letterSpacing: 0
    }

    Repeater {
        model: root.logic.planCards
        PlanInfoCard {
            required property var modelData
            objectName: "planCard" + modelData.code
            Layout.fillWidth: true
            tint: MorvaneTheme.toneColor(modelData.tone)
            name: modelData.name
            description: modelData.description
            features: modelData.features
        }
    }

    SectionLabel {
        Layout.topMargin: MorvaneTheme.spacingL
        text: Texts.premiumSupportSection
        color: MorvaneTheme.textPrimary
        font.pixelSize: MorvaneTheme.titleSmallSize
        font.letterSpacing: 0
    }

    Rectangle {
        objectName: "packageInfoCard"
        Layout.fillWidth: true
        implicitHeight: info.implicitHeight + 2 * MorvaneTheme.cardPadding
        radius: MorvaneTheme.radiusActionCard
        color: MorvaneTheme.infoCard
        RowLayout {
            id: info
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: MorvaneTheme.cardPadding
            spacing: MorvaneTheme.iconGap
            Icon {
                Layout.alignment: Qt.AlignTop
                glyph: Icons.info
                size: MorvaneTheme.iconSizeTitle
                color: MorvaneTheme.planBlue
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: MorvaneTheme.spacingXs
                Text {
                    Layout.fillWidth: true
                    text: Texts.premiumPackageInfoTitle
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textPrimary
                    font.pixelSize: MorvaneTheme.labelSize
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: Texts.premiumPackageInfoText
                    textFormat: Text.PlainText
                    color: MorvaneTheme.textNote
                    font.pixelSize: MorvaneTheme.detailSize
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    WebsiteButton {
        objectName: "websiteLink"
        Layout.fillWidth: true
        glyph: Icons.globe
        title: Texts.premiumWebsiteTitle
        subtitle: Texts.premiumWebsiteSubtitle
        onClicked: root.logic.openWebsite()
    }
    WebsiteButton {
        objectName: "facebookLink"
        Layout.fillWidth: true
        glyph: Icons.facebook
        title: Texts.premiumFacebookTitle
        subtitle: Texts.premiumFacebookSubtitle
        onClicked: root.logic.openFacebook()
    }
    WebsiteButton {
        objectName: "supportLink"
        Layout.fillWidth: true
        glyph: Icons.supportAgent
        title: Texts.premiumContactTitle
        subtitle: Texts.premiumContactSubtitle
        onClicked: root.logic.openSupport()
    }
}
