pragma Singleton
import QtQuick
import Morvane

// The one dark look of every screen: colours, type sizes, spacing and card radii have their home
// here, and the screens use them by name.
QtObject {
    // `color` at opacity `a` (0 to 1): a translucent use of a colour of the look.
    function alpha(color, a) {
        return Qt.rgba(color.r, color.g, color.b, a)
    }

    readonly property color white: "#FFFFFF"

    // Page background: plain, and the diagonal gradient's stops.
    readonly property color background: "#020711"
    readonly property color backgroundMid: "#061221"
    // Panels: side menu, bottom bar, dialogs.
    readonly property color panel: "#071421"
    readonly property color outline: "#173A58"
    readonly property real outlineOpacity: 0.72
    readonly property color cardOutline: alpha(outline, outlineOpacity)
    readonly property color cardFillStart: "#0B1F33"
    readonly property color cardFillEnd: "#071421"
    readonly property color cardShadow: "#058BFF"

    readonly property color seed: "#058BFF"
    readonly property color seedPressed: Qt.darker(seed, 1.2)
    readonly property color accent: "#12B5FF"
    readonly property color connected: "#22C55E"
    readonly property color danger: "#E63B34"
    readonly property color dangerOutline: alpha(danger, 0.45)

    readonly property color textPrimary: white
    readonly property color textSecondary: "#8FA8BE"
    // White text at less than full strength, strongest first: over a plan's colour, the bottom
    // bar's other entries, the plans page's note, the subtitles of links and settings, the version.
    readonly property color textOnTint: alpha(white, 0.88)
    readonly property color textInactive: alpha(white, 0.70)
    readonly property color textNote: alpha(white, 0.60)
    readonly property color textMuted: alpha(white, 0.54)
    readonly property color textFaint: alpha(white, 0.38)

    // White washes over a control under the pointer (hovered) or being pressed.
    readonly property color iconButtonHovered: alpha(white, 0.06)
    readonly property color iconButtonPressed: alpha(white, 0.12)
    // Text buttons (links) and the servers tab that is not chosen.
    readonly property color textButtonHovered: alpha(white, 0.04)
    readonly property color textButtonPressed: alpha(white, 0.08)
    // Rows of the side menu; a focused row shows as a hovered one.
    readonly property color menuItemHovered: alpha(white, 0.05)
    readonly property color menuItemPressed: alpha(white, 0.10)
    readonly property color navItemPressed: alpha(white, 0.06)
    readonly property color cardHovered: alpha(white, 0.025)
    // A card hovered or focused: its outline in the accent.
    readonly property color focusOutline: alpha(accent, 0.55)

    // An icon in a tinted circle or square on a card.
    readonly property color iconCircleFill: alpha(seed, 0.16)
    readonly property color iconCircleOutline: alpha(accent, 0.45)

    // The sign-in fields' fill; the Google button wears it too, a little lighter when hovered or
    // pressed.
    readonly property color fieldFill: "#0A1A2B"
    readonly property color fieldFillHovered: "#0E2134"
    readonly property color fieldFillPressed: "#11263B"
    // The tile under the Google logo.
    readonly property color logoTile: white
    readonly property color dialogFieldFill: alpha(white, 0.04)
    readonly property color detailRowFill: alpha(white, 0.035)
    readonly property color detailRowOutline: alpha(outline, 0.5)
    readonly property color switchTrackOff: alpha(white, 0.18)
    readonly property color avatarRing: alpha(white, 0.18)
    readonly property color sheetHandle: alpha(white, 0.22)
    readonly property color messageFill: "#1B2B3D"
    readonly property color bottomBarFill: alpha(panel, 0.98)

    // What dims the window behind the side menu (its opacity animates), a sheet, a dialog, and the
    // closing overlay.
    readonly property color menuScrim: "#000000"
    readonly property color sheetScrim: alpha(background, 0.72)
    readonly property color dialogScrim: alpha(background, 0.78)
    readonly property color closingScrim: alpha(background, 0.82)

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

    // The type scale in pixels, smallest first, named by what each size sets.
    readonly property int microSize: 10          // the unread count, the splash's small print
    readonly property int captionSize: 11        // labels under figures, dates, chips, the bottom bar
    readonly property int footnoteSize: 12       // a line under a title, section captions
    readonly property int detailSize: 13         // supporting text of cards and dialogs
    readonly property int bodySize: 14           // running text and messages
    readonly property int labelSize: 15          // buttons, card titles, typed text
    readonly property int bodyLargeSize: 16      // the information pages' text, settings titles
    readonly property int titleSmallSize: 17     // server names, headings inside a page
    readonly property int titleSize: 18          // the heading of a card or a panel
    readonly property int titleLargeSize: 19     // dialog and sheet titles
    readonly property int barTitleSize: 20       // the title in a page's bar
    readonly property int headlineSmallSize: 22  // the current plan, "Need Help?"
    readonly property int headlineSize: 24       // a page's own big heading
    readonly property int displaySize: 26        // the sign-in pages' greeting

    // Card radii by kind.
    readonly property int radiusTile: 14
    readonly property int radiusActionCard: 16
    readonly property int radiusServerCard: 18
    readonly property int radiusNotificationCard: 20
    readonly property int radiusHeader: 22
    readonly property int radiusEmptyState: 24
    // The filled button of a page's main action.
    readonly property int radiusButton: 14
    readonly property int buttonHeight: 54
    // Controls' corners: chips and small tabs, fields and small tiles, buttons and panels inside a card.
    readonly property int radiusSmall: 8
    readonly property int radiusMedium: 10
    readonly property int radiusControl: 12
    // Rows of a sheet, the sign-in fields, and the tinted squares that hold a card's icon.
    readonly property int radiusRow: 14
    // The round wash of an icon button under the pointer.
    readonly property int radiusIconButton: 18
    // A full-width button drawn in a tone or outlined (the Google button, the profile's buttons).
    readonly property int radiusWideButton: 16
    // A card's outline, and the thin rings and rules of the look.
    readonly property int outlineWidth: 1
    // A page's top bar.
    readonly property int barHeight: 60
    // A square control: an icon button, the circle of an icon on a card.
    readonly property int controlSize: 42
    // The smaller circle of an icon: a setting's, the smart connect tile's.
    readonly property int iconBoxSize: 34
    // The ring of the control that has the keyboard's focus.
    readonly property int focusWidth: 2
    // Between the lines of a running text.
    readonly property real textLineHeight: 1.25

    // The spacing scale, for gaps, margins and paddings that have no name of their own below.
    readonly property int spacingXs: 4
    readonly property int spacingS: 6
    readonly property int spacingM: 8
    readonly property int spacingL: 10
    readonly property int spacingXl: 12
    readonly property int spacingXxl: 16
    readonly property int spacingXxxl: 20
    readonly property int spacingHuge: 24

    // Icon sizes: inside text and chips, in rows and buttons, on cards, in bars and beside a
    // chevron, as a page's large symbol.
    readonly property int iconSizeTiny: 14
    readonly property int iconSizeSmall: 18
    readonly property int iconSizeMedium: 20
    readonly property int iconSize: 22
    readonly property int iconSizeLarge: 24
    readonly property int iconSizeXl: 28
    readonly property int iconSizeHero: 48

    // Layout: a page's content keeps `pagePadding` from its sides and is never wider than
    // `contentMaxWidth`.
    readonly property int pagePadding: 18
    readonly property int contentMaxWidth: 560
    // Between the cards of a page, and between the items of a list.
    readonly property int pageSpacing: 14
    readonly property int listSpacing: 12
    // Inside a full-width tappable card: its paddings, the gap after its leading icon, and the gap
    // between its title and the line under it.
    readonly property int cardLeftPadding: 16
    readonly property int cardRightPadding: 14
    readonly property int iconGap: 14
    readonly property int titleGap: 3
    // Inside a card of running content (a page's header card, a plan's card).
    readonly property int cardPadding: 18
    // Below the spacing scale: the hairline gap between a title and its line, inside a chip.
    readonly property int spacingXxs: 2
    // Inside rows, fields, sheets' panels and the message bar; the sides of a panel (a dialog's
    // frame, the sign-in form, the side menu's rows, the guest card).
    readonly property int controlPadding: 14
    readonly property int panelPadding: 22
    // Under the last card of a scrolling page.
    readonly property int pageBottomPadding: 28
    // How far below a card its glow falls.
    readonly property int cardShadowDrop: 16

    // Icons beyond the scale: a chip's, a row's, an icon button's glyph, a page title's, a
    // dialog's, a large symbol over a card.
    readonly property int iconSizeChip: 16
    readonly property int iconSizeRow: 21
    readonly property int iconButtonGlyphSize: 25
    readonly property int iconSizeTitle: 26
    readonly property int iconSizeDialog: 40
    readonly property int iconSizeDisplay: 46

    // Control heights: a small outlined button or link, a compact filled button and the least
    // height of a detail row, a row of the side menu or the profile, the sign-in forms' buttons,
    // the sign-in and dialog fields, a pill (the connection badge, the servers tab's tabs), a chip.
    readonly property int smallButtonHeight: 40
    readonly property int compactButtonHeight: 48
    readonly property int rowHeight: 50
    readonly property int formButtonHeight: 52
    readonly property int fieldHeight: 58
    readonly property int pillHeight: 34
    readonly property int chipHeight: 22
    readonly property int planBadgeHeight: 30
    readonly property int searchFieldHeight: 44
    readonly property int clearButtonSize: 38
    readonly property int dialogButtonHeight: 46
    readonly property int dialogButtonMinWidth: 88
    readonly property int retryButtonWidth: 140
    readonly property int bottomBarHeight: 64
    // Room a page's bar keeps for its buttons on each side of the title.
    readonly property int barSideReserve: 64

    // Cards and tiles of a fixed height, and the corners of those not named above.
    readonly property int actionCardHeight: 74
    readonly property int statTileHeight: 92
    readonly property int settingTileMinHeight: 68
    readonly property int smartConnectHeight: 66
    readonly property int serverCardHeight: 76
    readonly property int websiteButtonHeight: 72
    readonly property int radiusSettingTile: 24
    readonly property int radiusPlanCard: 28
    readonly property int planIconBoxSize: 44
    // A detail row's paddings, top and bottom together.
    readonly property int detailRowPaddings: 26

    // The switch of a setting: its track and its knob.
    readonly property int switchWidth: 46
    readonly property int switchHeight: 26
    readonly property int switchKnobSize: 20
    // A server's signal bars (the whole and one bar) and its flag; a flag elsewhere.
    readonly property int signalBarsWidth: 31
    readonly property int signalBarsHeight: 26
    readonly property int signalBarWidth: 4
    readonly property int serverFlagSize: 44
    readonly property int flagSize: 42

    // Fields of the sign-in forms: the room for the leading icon and for the show-password
    // button; of the profile's dialogs: the room for the caption above the typed text. The
    // sign-in pages' logo (full and on the reset page), the Google logo's tile, the form's foot.
    readonly property int fieldIconInset: 50
    readonly property int fieldRevealInset: 52
    readonly property int dialogFieldTopPadding: 26
    readonly property int dialogFieldBottomPadding: 9
    readonly property int signInLogoSize: 132
    readonly property int signInLogoSmallSize: 112
    readonly property int radiusLogoTile: 7
    readonly property int signInBottomPadding: 32

    // Widths: the window at its start, the dialogs, the message bar, the servers tab's content.
    readonly property int windowWidth: 420
    readonly property int windowHeight: 760
    readonly property int dialogMaxWidth: 400
    readonly property int gateDialogWidth: 380
    readonly property int closingDialogWidth: 360
    readonly property int messageMaxWidth: 520
    readonly property int serversContentMaxWidth: 380

    // The splash: the logo, the gap under it, its text's width, a feature's icon and caption gap.
    readonly property int splashLogoWidth: 260
    readonly property int splashLogoHeight: 150
    readonly property int splashLogoGap: 42
    readonly property int splashTextMaxWidth: 420
    readonly property int featureIconSize: 34
    readonly property int featureCaptionGap: 5
    // The side menu's logo and its rows' icons.
    readonly property int menuLogoWidth: 142
    readonly property int menuLogoHeight: 82
    readonly property int drawerIconSize: 23

    // The home tab's power button: the area of its waves, the button, its core and glyph, and how
    // far a wave grows past the button.
    readonly property int powerAreaSize: 216
    readonly property int powerButtonSize: 118
    readonly property int powerCoreSize: 98
    readonly property int powerIconSize: 56
    readonly property int powerWaveReach: 88
    // The unread count's badge: its least width (and its height) and the room beside its figure.
    readonly property int unreadBadgeSize: 17
    readonly property int unreadBadgePadding: 9

    // The profile: the avatar and its ring, the badge on it and its ring, the guest's avatar; the
    // details sheet's handle and its rows' icon boxes; the gap between a notice's lines; how far
    // the empty notices sit below the bar.
    readonly property int avatarSize: 88
    readonly property int avatarRingWidth: 2
    readonly property int avatarBadgeSize: 28
    readonly property int avatarBadgeRingWidth: 3
    readonly property int guestAvatarSize: 58
    readonly property int sheetHandleWidth: 42
    readonly property int sheetIconBoxSize: 38
    readonly property int radiusSheetIconBox: 11
    readonly property int notificationLineGap: 7
    readonly property int emptyStateTopMargin: 80

    readonly property int messageDuration: 4000

    readonly property string fontFamily: "Roboto"
    readonly property string iconFamily: "Material Icons"
}
