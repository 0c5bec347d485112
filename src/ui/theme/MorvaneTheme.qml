pragma Singleton
import QtQuick
import Morvane

// The one dark look of every screen: colours, card radii and type sizes have their home here.
QtObject {
    // Page background: plain, and the diagonal gradient's stops.
    readonly property color background: "#020711"
    readonly property color backgroundMid: "#061221"
    // Panels: side menu, bottom bar.
    readonly property color panel: "#071421"
    readonly property color outline: "#173A58"
    readonly property real outlineOpacity: 0.72
    readonly property color cardFillStart: "#0B1F33"
    readonly property color cardFillEnd: "#071421"
    readonly property color cardShadow: "#058BFF"

    readonly property color seed: "#058BFF"
    readonly property color accent: "#12B5FF"
    readonly property color connected: "#22C55E"
    readonly property color danger: "#E63B34"
    readonly property color textPrimary: "#FFFFFF"
    readonly property color textSecondary: "#8FA8BE"

    readonly property color flagFill: "#061827"
    readonly property color flagOutline: "#13537A"
    readonly property color flagGlow: "#00A8FF"
    readonly property color flagFallback: "#0A9FE8"

    // The "PRO" chip of a premium server.
    readonly property color proChip: "#FFF3C4"
    readonly property color proChipText: "#000000"

    readonly property color powerCore: "#04101D"
    readonly property color powerRing: "#07101C"

    // Plans: each plan's colour, the blue the current-plan card fades to, and the grey cards of
    // the information links.
    readonly property color planPlus: "#22C55E"
    readonly property color planPro: "#7C3AED"
    readonly property color planUltra: "#F59E0B"
    readonly property color planFree: "#058BFF"
    readonly property color planOther: "#64748B"
    readonly property color planBlue: "#2563EB"
    readonly property color infoCard: "#1A1D24"
    // The profile's plan pill: gold on dark gold.
    readonly property color planBadgeText: "#FFD54A"
    readonly property color planBadgeFill: "#2A240A"

    // The colour of a tone a state object asks for.
    function toneColor(tone) {
        switch (tone) {
        case Tone.Connected: return connected
        case Tone.Accent: return accent
        case Tone.Danger: return danger
        case Tone.PlanPlus: return planPlus
        case Tone.PlanPro: return planPro
        case Tone.PlanUltra: return planUltra
        case Tone.PlanFree: return planFree
        }
        return planOther
    }

    // Card radii by kind.
    readonly property int radiusTile: 14
    readonly property int radiusActionCard: 16
    readonly property int radiusServerCard: 18
    readonly property int radiusNotificationCard: 20
    readonly property int radiusHeader: 22
    readonly property int radiusEmptyState: 24

    // Layout.
    readonly property int pagePadding: 18
    readonly property int contentMaxWidth: 560
    readonly property int messageDuration: 4000

    readonly property string fontFamily: "Roboto"
    readonly property string iconFamily: "Material Icons"
}
