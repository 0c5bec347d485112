/*
 * Defines the window's fixed texts through one macro, which turns each entry into a QML property
 * and a static C++ function of the same name. The English text is also the key for the
 * translation, looked up in this class's context each time a function is called. No text is
 * stored, so C++ callers need no object, and the QML singleton exists only to carry the
 * properties. The macro is defined ahead of the class, ends each entry in a private section, and
 * is undefined at the end so that it does not leak into including files. Two entries with the same
 * name would not compile.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Forward declarations are enough, because create() only takes pointers to the engines and never
// uses them; this spares every file that includes the table the QML engine headers. They must stay
// outside the namespace: inside it they would declare new types of morvane, and create() would no
// longer have the signature Qt expects of a singleton's factory.
class QJSEngine;
class QQmlEngine;

// clang-format off
// One entry of the table: a constant property for the screens (`Texts.loginHeading`) and a static
// function for C++ (`Texts::loginHeading()`). The text is written as `QT_TR_NOOP("...")` so that
// lupdate finds it, and read through `tr`, so that an installed translator gives its own.
#define MORVANE_TEXT(name, text)                               \
    Q_PROPERTY(QString name READ name CONSTANT)                \
public:                                                        \
    static QString name() { return tr(text); }                 \
private:
// clang-format on

namespace morvane {

// The fixed texts of the window, as one QML singleton `Texts`: the titles, headings, labels,
// buttons, placeholders and accessible names that depend on no data, so that a translation finds
// them in one place. A text made from data or chosen by a decision belongs to its screen's state
// object; a fixed text a state object shows or exposes too (a sheet's title that its tile also
// names, a busy label) it takes from here. A "%1" is filled in by the screen with the value it
// shows.
//
// One entry per text and role, named by screen and role: a page's title and the button that acts
// on it are two entries; the same role on several screens is one (a field of every sign-in page, a
// page's name wherever it leads to that page).
class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // Has the form Qt looks for in a QML singleton's factory. The engines are ignored because no
    // text depends on them, and the object has no parent: an engine that obtains it here takes
    // ownership. Instances hold no state, so several engines can each have their own and show the
    // same texts. For entries the rules are these. The properties are CONSTANT and have no change
    // signal, so a translator installed later does not by itself update a binding already
    // evaluated. Changing an English text changes its key, so its translation must be redone. A
    // "%1" has to survive both edits and translation, as callers fill it with arg().
    static Texts* create(QQmlEngine*, QJSEngine*) { return new Texts; }

private:
    // Each text on one line, as it is shown.
    // clang-format off
    // Shared by several screens
    MORVANE_TEXT(appName, QT_TR_NOOP("Morvane VPN"))
    MORVANE_TEXT(backButton, QT_TR_NOOP("Back"))
    MORVANE_TEXT(refreshButton, QT_TR_NOOP("Refresh"))
    MORVANE_TEXT(refreshingIndicator, QT_TR_NOOP("Refreshing"))
    MORVANE_TEXT(smartConnectTitle, QT_TR_NOOP("Smart Connect"))
    MORVANE_TEXT(loginRegisterButton, QT_TR_NOOP("Login / Register"))

    // The closing overlay and the gate dialogs
    MORVANE_TEXT(closingTitle, QT_TR_NOOP("Closing…"))
    MORVANE_TEXT(closingQuitNowButton, QT_TR_NOOP("Quit now"))
    MORVANE_TEXT(gateUpdateButton, QT_TR_NOOP("Update Now"))

    // The splash
    MORVANE_TEXT(splashSecureTitle, QT_TR_NOOP("Secure"))
    MORVANE_TEXT(splashSecureSubtitle, QT_TR_NOOP("Private connection"))
    MORVANE_TEXT(splashFastTitle, QT_TR_NOOP("Fast"))
    MORVANE_TEXT(splashFastSubtitle, QT_TR_NOOP("High speed servers"))
    MORVANE_TEXT(splashUnlimitedTitle, QT_TR_NOOP("Unlimited"))
    MORVANE_TEXT(splashUnlimitedSubtitle, QT_TR_NOOP("No restrictions"))
    MORVANE_TEXT(splashTagline, QT_TR_NOOP("Secure. Fast. Unlimited."))

    // The home tab
    MORVANE_TEXT(homeTabName, QT_TR_NOOP("Home"))
    MORVANE_TEXT(homeMenuButton, QT_TR_NOOP("Menu"))
    MORVANE_TEXT(homeNotificationsUnread, QT_TR_NOOP("Notifications, %1 unread"))
    MORVANE_TEXT(homeStatusName, QT_TR_NOOP("Status: %1"))
    MORVANE_TEXT(homeServerSection, QT_TR_NOOP("OR SELECT SERVER"))
    MORVANE_TEXT(homeDownloadLabel, QT_TR_NOOP("Download"))
    MORVANE_TEXT(homeUploadLabel, QT_TR_NOOP("Upload"))
    MORVANE_TEXT(homeConnectedLabel, QT_TR_NOOP("Connected"))
    MORVANE_TEXT(homeDemoEngineNotice, QT_TR_NOOP("Demo engine: connections are real, but traffic is not tunnelled"))
    // The desktop notice of a connection up through a demo engine
    MORVANE_TEXT(noticeConnectedDemoEngine, QT_TR_NOOP("The demo engine is connected to %1, but your traffic is not tunnelled."))
    MORVANE_TEXT(homeLeftoverTitle, QT_TR_NOOP("The internet is blocked"))
    MORVANE_TEXT(homeLeftoverMessage, QT_TR_NOOP("Morvane VPN ended without disconnecting, so the internet outside the VPN is still blocked. Reconnect to the VPN, or lift the block?"))
    MORVANE_TEXT(homeLeftoverLiftButton, QT_TR_NOOP("Lift the block"))
    MORVANE_TEXT(homeLeftoverReconnectButton, QT_TR_NOOP("Reconnect"))

    // The servers tab
    MORVANE_TEXT(serversTitle, QT_TR_NOOP("Servers"))
    MORVANE_TEXT(serversAllTab, QT_TR_NOOP("All Servers"))
    MORVANE_TEXT(serversFavoritesTab, QT_TR_NOOP("Favorites"))
    MORVANE_TEXT(serversLoading, QT_TR_NOOP("Loading servers"))
    MORVANE_TEXT(serversFailedTitle, QT_TR_NOOP("Failed to load servers"))
    MORVANE_TEXT(serversRetryButton, QT_TR_NOOP("Retry"))
    MORVANE_TEXT(serversSmartConnectSubtitle, QT_TR_NOOP("Fastest Available Server"))
    MORVANE_TEXT(serversSearchPlaceholder, QT_TR_NOOP("Search by name, country or region"))
    MORVANE_TEXT(serversSearchName, QT_TR_NOOP("Search servers"))
    MORVANE_TEXT(serversClearSearch, QT_TR_NOOP("Clear search"))
    MORVANE_TEXT(serversProChip, QT_TR_NOOP("PRO"))
    MORVANE_TEXT(serversSelected, QT_TR_NOOP("selected"))
    MORVANE_TEXT(serversAddFavorite, QT_TR_NOOP("Add to favorites"))
    MORVANE_TEXT(serversRemoveFavorite, QT_TR_NOOP("Remove from favorites"))

    // The Premium tab and the plans page
    MORVANE_TEXT(premiumTabName, QT_TR_NOOP("Premium"))
    MORVANE_TEXT(premiumTitle, QT_TR_NOOP("Plans & Features"))
    MORVANE_TEXT(premiumAvailablePlans, QT_TR_NOOP("Available Plans"))
    MORVANE_TEXT(premiumSupportSection, QT_TR_NOOP("Support & Information"))
    MORVANE_TEXT(premiumPackageInfoTitle, QT_TR_NOOP("Package Information"))
    MORVANE_TEXT(premiumPackageInfoText, QT_TR_NOOP("This page shows plan features and account information. Visit our official website for more details."))
    MORVANE_TEXT(premiumWebsiteTitle, QT_TR_NOOP("Official Website"))
    MORVANE_TEXT(premiumWebsiteSubtitle, QT_TR_NOOP("Visit our website for more information"))
    MORVANE_TEXT(premiumFacebookTitle, QT_TR_NOOP("Facebook Page"))
    MORVANE_TEXT(premiumFacebookSubtitle, QT_TR_NOOP("Follow Morvane VPN on Facebook"))
    MORVANE_TEXT(premiumContactTitle, QT_TR_NOOP("Contact Support"))
    MORVANE_TEXT(premiumContactSubtitle, QT_TR_NOOP("Get help with your account or package"))
    MORVANE_TEXT(planPlusName, QT_TR_NOOP("PLUS"))
    MORVANE_TEXT(planPlusDescription, QT_TR_NOOP("More data, no ads, and multi-device access."))
    MORVANE_TEXT(planProName, QT_TR_NOOP("PRO"))
    MORVANE_TEXT(planProDescription, QT_TR_NOOP("Unlimited data with premium convenience features."))
    MORVANE_TEXT(planUltraName, QT_TR_NOOP("ULTRA"))
    MORVANE_TEXT(planUltraDescription, QT_TR_NOOP("Maximum access for users who need more devices."))
    MORVANE_TEXT(planFeatureNoAds, QT_TR_NOOP("No ads"))
    MORVANE_TEXT(planFeatureHigherDataLimit, QT_TR_NOOP("Higher data limit"))
    MORVANE_TEXT(planFeatureUnlimitedData, QT_TR_NOOP("Unlimited data"))
    MORVANE_TEXT(planFeatureTwoDevices, QT_TR_NOOP("Up to 2 devices"))
    MORVANE_TEXT(planFeatureThreeDevices, QT_TR_NOOP("Up to 3 devices"))
    MORVANE_TEXT(planFeatureAutoReconnect, QT_TR_NOOP("Auto reconnect support"))
    MORVANE_TEXT(planFeaturePrioritySupport, QT_TR_NOOP("Priority support"))

    // The Profile tab, its sheets and dialogs
    MORVANE_TEXT(profileTitle, QT_TR_NOOP("Profile"))
    MORVANE_TEXT(profileGuestTitle, QT_TR_NOOP("Login or Register"))
    MORVANE_TEXT(profileGuestText, QT_TR_NOOP("Sign in to manage your account, subscription, devices, and usage."))
    MORVANE_TEXT(profileAccountTitle, QT_TR_NOOP("Account Information"))
    MORVANE_TEXT(profileSubscriptionTitle, QT_TR_NOOP("Subscription"))
    MORVANE_TEXT(profileUsageTitle, QT_TR_NOOP("Usage Statistics"))
    MORVANE_TEXT(profileSettingsSubtitle, QT_TR_NOOP("App preferences and support links"))
    MORVANE_TEXT(profileLogoutButton, QT_TR_NOOP("Logout"))
    MORVANE_TEXT(profileLogoutTitle, QT_TR_NOOP("Logout"))
    MORVANE_TEXT(profileLogoutQuestion, QT_TR_NOOP("Are you sure you want to logout? Guest mode will be enabled."))
    MORVANE_TEXT(profileDeleteConfirmTitle, QT_TR_NOOP("Delete account?"))
    MORVANE_TEXT(profileDeleteConfirmQuestion, QT_TR_NOOP("We will email you a 6-digit code. Your account will only be deleted after you enter that code."))
    MORVANE_TEXT(profileDeleteSendCodeButton, QT_TR_NOOP("Send Code"))
    MORVANE_TEXT(profileSheetClose, QT_TR_NOOP("Close"))
    MORVANE_TEXT(profileGoogleNote, QT_TR_NOOP("This account uses Google sign-in. Manage the password from your Google Account."))
    MORVANE_TEXT(profileChangePasswordButton, QT_TR_NOOP("Change Password"))
    MORVANE_TEXT(profileChangePasswordBusy, QT_TR_NOOP("Saving..."))
    MORVANE_TEXT(profileDeleteAccountButton, QT_TR_NOOP("Delete Account"))
    MORVANE_TEXT(profileDeleteAccountBusy, QT_TR_NOOP("Sending code..."))
    MORVANE_TEXT(profileCancelButton, QT_TR_NOOP("Cancel"))
    MORVANE_TEXT(profileChangePasswordTitle, QT_TR_NOOP("Change Password"))
    MORVANE_TEXT(profileCurrentPasswordLabel, QT_TR_NOOP("Current password"))
    MORVANE_TEXT(profileNewPasswordLabel, QT_TR_NOOP("New password"))
    MORVANE_TEXT(profileConfirmPasswordLabel, QT_TR_NOOP("Confirm new password"))
    MORVANE_TEXT(profileSaveButton, QT_TR_NOOP("Save"))
    MORVANE_TEXT(profileDeleteCodeTitle, QT_TR_NOOP("Confirm account deletion"))
    MORVANE_TEXT(profileDeleteCodeText, QT_TR_NOOP("Enter the 6-digit code sent to your email."))
    MORVANE_TEXT(profileDeleteCodeLabel, QT_TR_NOOP("Email code"))
    MORVANE_TEXT(profileDeleteCodeWarning, QT_TR_NOOP("This action signs you out and cannot be undone."))
    MORVANE_TEXT(profileDeleteButton, QT_TR_NOOP("Delete"))
    // The rows of the account, subscription and usage sheets
    MORVANE_TEXT(profileRowEmail, QT_TR_NOOP("Email"))
    MORVANE_TEXT(profileRowFullName, QT_TR_NOOP("Full Name"))
    MORVANE_TEXT(profileRowAccountType, QT_TR_NOOP("Account Type"))
    MORVANE_TEXT(profileRowSignInMethod, QT_TR_NOOP("Sign-in Method"))
    MORVANE_TEXT(profileRowUserId, QT_TR_NOOP("User ID"))
    MORVANE_TEXT(profileRowCurrentPlan, QT_TR_NOOP("Current Plan"))
    MORVANE_TEXT(profileRowPlanCode, QT_TR_NOOP("Plan Code"))
    MORVANE_TEXT(profileRowExpiryDate, QT_TR_NOOP("Expiry Date"))
    MORVANE_TEXT(profileRowDaysRemaining, QT_TR_NOOP("Days Remaining"))
    MORVANE_TEXT(profileRowDeviceUsage, QT_TR_NOOP("Device Usage"))
    MORVANE_TEXT(profileRowConnectionStatus, QT_TR_NOOP("Connection Status"))
    MORVANE_TEXT(profileRowMonthlyDataUsed, QT_TR_NOOP("Monthly Data Used"))
    MORVANE_TEXT(profileRowMonthlyDataLimit, QT_TR_NOOP("Monthly Data Limit"))
    MORVANE_TEXT(profileRowMonthlyRemaining, QT_TR_NOOP("Monthly Remaining"))
    MORVANE_TEXT(profileRowSessionDataLimit, QT_TR_NOOP("Per Connect Data Limit"))
    MORVANE_TEXT(profileRowSessionUsed, QT_TR_NOOP("Current Session Used"))
    MORVANE_TEXT(profileRowSessionRemaining, QT_TR_NOOP("Current Session Remaining"))
    MORVANE_TEXT(profileRowSessionTimeLimit, QT_TR_NOOP("Per Connect Time Limit"))
    MORVANE_TEXT(profileRowSessionTimeRemaining, QT_TR_NOOP("Session Time Remaining"))
    MORVANE_TEXT(profileRowRewardAdsLeft, QT_TR_NOOP("Reward Ads Left Today"))

    // The notifications page
    MORVANE_TEXT(notificationsTitle, QT_TR_NOOP("Notifications"))
    MORVANE_TEXT(notificationsLoading, QT_TR_NOOP("Loading notifications"))

    // The settings page
    MORVANE_TEXT(settingsTitle, QT_TR_NOOP("Settings"))
    MORVANE_TEXT(settingsHeaderTitle, QT_TR_NOOP("App Settings"))
    MORVANE_TEXT(settingsHeaderText, QT_TR_NOOP("Account, package, and logout options are now in Profile and Menu."))
    MORVANE_TEXT(settingsAutoReconnectTitle, QT_TR_NOOP("Always Auto Reconnect"))
    MORVANE_TEXT(settingsAutoReconnectSubtitle, QT_TR_NOOP("Automatically reconnect VPN when internet becomes available again."))
    MORVANE_TEXT(settingsPlansTitle, QT_TR_NOOP("Plans & Packages"))
    MORVANE_TEXT(settingsPlansSubtitle, QT_TR_NOOP("View Plus, Pro, and Ultra prices"))
    MORVANE_TEXT(settingsRateTitle, QT_TR_NOOP("Rate App"))
    MORVANE_TEXT(settingsComputerSection, QT_TR_NOOP("ON THIS COMPUTER"))
    MORVANE_TEXT(settingsBlockInternetTitle, QT_TR_NOOP("Block the internet when the VPN drops"))
    MORVANE_TEXT(settingsBlockInternetSubtitle, QT_TR_NOOP("While the VPN is on, nothing reaches the internet outside it, even between a drop and the reconnect."))
    MORVANE_TEXT(settingsLaunchAtLoginTitle, QT_TR_NOOP("Launch at login"))
    MORVANE_TEXT(settingsLaunchAtLoginSubtitle, QT_TR_NOOP("Start Morvane VPN when you log in to this computer."))
    MORVANE_TEXT(settingsConnectOnStartTitle, QT_TR_NOOP("Connect when Morvane VPN starts"))
    MORVANE_TEXT(settingsConnectOnStartSubtitle, QT_TR_NOOP("Connect to the selected server as soon as the app has started."))
    MORVANE_TEXT(settingsDesktopNoticesTitle, QT_TR_NOOP("Desktop notifications"))
    MORVANE_TEXT(settingsDesktopNoticesSubtitle, QT_TR_NOOP("Tell me when the VPN connects or drops, and when a plan limit ends the session."))
    MORVANE_TEXT(settingsDiagnosticsTitle, QT_TR_NOOP("Save diagnostics…"))
    MORVANE_TEXT(settingsDiagnosticsSubtitle, QT_TR_NOOP("A text file to attach to a support request, without passwords or tokens"))
    MORVANE_TEXT(settingsDiagnosticsDialogTitle, QT_TR_NOOP("Save diagnostics"))
    MORVANE_TEXT(settingsDiagnosticsFileType, QT_TR_NOOP("Text files (*.txt)"))
    MORVANE_TEXT(settingsLogFolderTitle, QT_TR_NOOP("Open log folder"))
    MORVANE_TEXT(settingsLogFolderSubtitle, QT_TR_NOOP("Show the folder that holds the log file"))

    // The information pages
    MORVANE_TEXT(aboutTitle, QT_TR_NOOP("About Us"))
    MORVANE_TEXT(supportTitle, QT_TR_NOOP("Support"))
    MORVANE_TEXT(supportHeading, QT_TR_NOOP("Need Help?"))
    MORVANE_TEXT(privacyTitle, QT_TR_NOOP("Privacy Policy"))
    MORVANE_TEXT(aboutIntro, QT_TR_NOOP("Fast, secure and reliable VPN service\ndesigned for Morvane users."))
    MORVANE_TEXT(aboutFeatures, QT_TR_NOOP("Features:\n• Secure Connection\n• Fast Servers\n• Premium Access\n• Privacy Protection"))
    MORVANE_TEXT(infoWebsiteLine, QT_TR_NOOP("Website: %1"))
    MORVANE_TEXT(infoSupportLine, QT_TR_NOOP("Support: %1"))
    MORVANE_TEXT(infoAdminLine, QT_TR_NOOP("Admin: %1"))
    MORVANE_TEXT(infoThanks, QT_TR_NOOP("Thank you for using Morvane VPN."))
    MORVANE_TEXT(supportEmailLine, QT_TR_NOOP("Email: %1"))
    MORVANE_TEXT(supportTelegramLine, QT_TR_NOOP("Telegram: %1"))
    MORVANE_TEXT(privacyHeading, QT_TR_NOOP("Morvane VPN Privacy Policy"))
    MORVANE_TEXT(privacyPromises, QT_TR_NOOP("We do not collect browsing activity.\nWe do not sell user data.\nWe only collect basic analytics to improve app performance."))

    // The tray's menu
    MORVANE_TEXT(trayConnect, QT_TR_NOOP("Connect"))
    MORVANE_TEXT(trayCancel, QT_TR_NOOP("Cancel"))
    MORVANE_TEXT(trayDisconnect, QT_TR_NOOP("Disconnect"))
    MORVANE_TEXT(trayShowWindow, QT_TR_NOOP("Show window"))
    MORVANE_TEXT(trayQuit, QT_TR_NOOP("Quit"))

    // The sign-in, registration and password-reset pages
    MORVANE_TEXT(signInEmailLabel, QT_TR_NOOP("Email"))
    MORVANE_TEXT(signInPasswordLabel, QT_TR_NOOP("Password"))
    MORVANE_TEXT(signInShowPassword, QT_TR_NOOP("Show password"))
    MORVANE_TEXT(signInHidePassword, QT_TR_NOOP("Hide password"))
    MORVANE_TEXT(signInOr, QT_TR_NOOP("OR"))
    MORVANE_TEXT(signInGoogleButton, QT_TR_NOOP("Continue with Google"))
    MORVANE_TEXT(signInWait, QT_TR_NOOP("Please wait..."))
    MORVANE_TEXT(loginTitle, QT_TR_NOOP("Login"))
    MORVANE_TEXT(loginHeading, QT_TR_NOOP("Welcome Back"))
    MORVANE_TEXT(loginSubtitle, QT_TR_NOOP("Login to continue"))
    MORVANE_TEXT(loginForgotPassword, QT_TR_NOOP("Forgot Password?"))
    MORVANE_TEXT(loginButton, QT_TR_NOOP("Login"))
    MORVANE_TEXT(loginBusy, QT_TR_NOOP("Logging in..."))
    MORVANE_TEXT(loginCreateAccount, QT_TR_NOOP("Create new account"))
    MORVANE_TEXT(registerTitle, QT_TR_NOOP("Register"))
    MORVANE_TEXT(registerHeading, QT_TR_NOOP("Create Account"))
    MORVANE_TEXT(registerSubtitle, QT_TR_NOOP("Register to get started"))
    MORVANE_TEXT(registerFullNameLabel, QT_TR_NOOP("Full Name"))
    MORVANE_TEXT(registerButton, QT_TR_NOOP("Register"))
    MORVANE_TEXT(registerBusy, QT_TR_NOOP("Creating..."))
    MORVANE_TEXT(registerGoToLogin, QT_TR_NOOP("Already have an account? Login"))
    MORVANE_TEXT(resetTitle, QT_TR_NOOP("Forgot Password"))
    MORVANE_TEXT(resetHeading, QT_TR_NOOP("Reset your password"))
    MORVANE_TEXT(resetSubtitle, QT_TR_NOOP("Enter your account email. Morvane VPN will send a 6-digit reset code."))
    MORVANE_TEXT(resetSendCodeButton, QT_TR_NOOP("Send Code"))
    MORVANE_TEXT(resetVerifyHeading, QT_TR_NOOP("Verify Reset Code"))
    MORVANE_TEXT(resetVerifyText, QT_TR_NOOP("Check your email and enter the 6-digit code."))
    MORVANE_TEXT(resetCodeLabel, QT_TR_NOOP("Reset Code"))
    MORVANE_TEXT(resetVerifyButton, QT_TR_NOOP("Verify Code"))
    MORVANE_TEXT(resetResendButton, QT_TR_NOOP("Resend Code"))
    MORVANE_TEXT(resetNewPasswordHeading, QT_TR_NOOP("Set New Password"))
    MORVANE_TEXT(resetNewPasswordLabel, QT_TR_NOOP("New Password"))
    MORVANE_TEXT(resetConfirmPasswordLabel, QT_TR_NOOP("Confirm Password"))
    MORVANE_TEXT(resetPasswordButton, QT_TR_NOOP("Reset Password"))
    // clang-format on
};

} // namespace morvane

#undef MORVANE_TEXT
