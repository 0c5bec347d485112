#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// clang-format off
// One entry of the table: a constant property for the screens (`Texts.loginHeading`) and a static
// function for C++ (`Texts::loginHeading()`).
#define MORVANE_TEXT(name, text)                               \
    Q_PROPERTY(QString name READ name CONSTANT)                \
public:                                                        \
    static QString name() { return QStringLiteral(text); }     \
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
    static Texts* create(QQmlEngine*, QJSEngine*) { return new Texts; }

private:
    // Each text on one line, as it is shown.
    // clang-format off
    // Shared by several screens
    MORVANE_TEXT(appName, "Morvane VPN")
    MORVANE_TEXT(backButton, "Back")
    MORVANE_TEXT(refreshButton, "Refresh")
    MORVANE_TEXT(refreshingIndicator, "Refreshing")
    MORVANE_TEXT(smartConnectTitle, "Smart Connect")
    MORVANE_TEXT(loginRegisterButton, "Login / Register")

    // The closing overlay and the gate dialogs
    MORVANE_TEXT(closingTitle, "Closing…")
    MORVANE_TEXT(closingQuitNowButton, "Quit now")
    MORVANE_TEXT(gateUpdateButton, "Update Now")

    // The splash
    MORVANE_TEXT(splashSecureTitle, "Secure")
    MORVANE_TEXT(splashSecureSubtitle, "Private connection")
    MORVANE_TEXT(splashFastTitle, "Fast")
    MORVANE_TEXT(splashFastSubtitle, "High speed servers")
    MORVANE_TEXT(splashUnlimitedTitle, "Unlimited")
    MORVANE_TEXT(splashUnlimitedSubtitle, "No restrictions")
    MORVANE_TEXT(splashTagline, "Secure. Fast. Unlimited.")

    // The home tab
    MORVANE_TEXT(homeMenuButton, "Menu")
    MORVANE_TEXT(homeNotificationsUnread, "Notifications, %1 unread")
    MORVANE_TEXT(homeStatusName, "Status: %1")
    MORVANE_TEXT(homeServerSection, "OR SELECT SERVER")
    MORVANE_TEXT(homeDownloadLabel, "Download")
    MORVANE_TEXT(homeUploadLabel, "Upload")
    MORVANE_TEXT(homeConnectedLabel, "Connected")
    MORVANE_TEXT(homeLeftoverTitle, "The internet is blocked")
    MORVANE_TEXT(homeLeftoverMessage, "Morvane VPN ended without disconnecting, so the internet outside the VPN is still blocked. Reconnect to the VPN, or lift the block?")
    MORVANE_TEXT(homeLeftoverLiftButton, "Lift the block")
    MORVANE_TEXT(homeLeftoverReconnectButton, "Reconnect")

    // The servers tab
    MORVANE_TEXT(serversTitle, "Servers")
    MORVANE_TEXT(serversLoading, "Loading servers")
    MORVANE_TEXT(serversFailedTitle, "Failed to load servers")
    MORVANE_TEXT(serversRetryButton, "Retry")
    MORVANE_TEXT(serversSmartConnectSubtitle, "Fastest Available Server")
    MORVANE_TEXT(serversSearchPlaceholder, "Search by name, country or region")
    MORVANE_TEXT(serversSearchName, "Search servers")
    MORVANE_TEXT(serversClearSearch, "Clear search")
    MORVANE_TEXT(serversProChip, "PRO")
    MORVANE_TEXT(serversSelected, "selected")
    MORVANE_TEXT(serversAddFavorite, "Add to favorites")
    MORVANE_TEXT(serversRemoveFavorite, "Remove from favorites")

    // The Premium tab and the plans page
    MORVANE_TEXT(premiumTitle, "Plans & Features")
    MORVANE_TEXT(premiumAvailablePlans, "Available Plans")
    MORVANE_TEXT(premiumSupportSection, "Support & Information")
    MORVANE_TEXT(premiumPackageInfoTitle, "Package Information")
    MORVANE_TEXT(premiumPackageInfoText, "This page shows plan features and account information. Visit our official website for more details.")
    MORVANE_TEXT(premiumWebsiteTitle, "Official Website")
    MORVANE_TEXT(premiumWebsiteSubtitle, "Visit our website for more information")
    MORVANE_TEXT(premiumFacebookTitle, "Facebook Page")
    MORVANE_TEXT(premiumFacebookSubtitle, "Follow Morvane VPN on Facebook")
    MORVANE_TEXT(premiumContactTitle, "Contact Support")
    MORVANE_TEXT(premiumContactSubtitle, "Get help with your account or package")

    // The Profile tab, its sheets and dialogs
    MORVANE_TEXT(profileTitle, "Profile")
    MORVANE_TEXT(profileGuestTitle, "Login or Register")
    MORVANE_TEXT(profileGuestText, "Sign in to manage your account, subscription, devices, and usage.")
    MORVANE_TEXT(profileAccountTitle, "Account Information")
    MORVANE_TEXT(profileSubscriptionTitle, "Subscription")
    MORVANE_TEXT(profileUsageTitle, "Usage Statistics")
    MORVANE_TEXT(profileSettingsSubtitle, "App preferences and support links")
    MORVANE_TEXT(profileLogoutButton, "Logout")
    MORVANE_TEXT(profileLogoutTitle, "Logout")
    MORVANE_TEXT(profileLogoutQuestion, "Are you sure you want to logout? Guest mode will be enabled.")
    MORVANE_TEXT(profileDeleteConfirmTitle, "Delete account?")
    MORVANE_TEXT(profileDeleteConfirmQuestion, "We will email you a 6-digit code. Your account will only be deleted after you enter that code.")
    MORVANE_TEXT(profileDeleteSendCodeButton, "Send Code")
    MORVANE_TEXT(profileSheetClose, "Close")
    MORVANE_TEXT(profileGoogleNote, "This account uses Google sign-in. Manage the password from your Google Account.")
    MORVANE_TEXT(profileChangePasswordButton, "Change Password")
    MORVANE_TEXT(profileChangePasswordBusy, "Saving...")
    MORVANE_TEXT(profileDeleteAccountButton, "Delete Account")
    MORVANE_TEXT(profileDeleteAccountBusy, "Sending code...")
    MORVANE_TEXT(profileCancelButton, "Cancel")
    MORVANE_TEXT(profileChangePasswordTitle, "Change Password")
    MORVANE_TEXT(profileCurrentPasswordLabel, "Current password")
    MORVANE_TEXT(profileNewPasswordLabel, "New password")
    MORVANE_TEXT(profileConfirmPasswordLabel, "Confirm new password")
    MORVANE_TEXT(profileSaveButton, "Save")
    MORVANE_TEXT(profileDeleteCodeTitle, "Confirm account deletion")
    MORVANE_TEXT(profileDeleteCodeText, "Enter the 6-digit code sent to your email.")
    MORVANE_TEXT(profileDeleteCodeLabel, "Email code")
    MORVANE_TEXT(profileDeleteCodeWarning, "This action signs you out and cannot be undone.")
    MORVANE_TEXT(profileDeleteButton, "Delete")

    // The notifications page
    MORVANE_TEXT(notificationsTitle, "Notifications")
    MORVANE_TEXT(notificationsLoading, "Loading notifications")

    // The settings page
    MORVANE_TEXT(settingsTitle, "Settings")
    MORVANE_TEXT(settingsHeaderTitle, "App Settings")
    MORVANE_TEXT(settingsHeaderText, "Account, package, and logout options are now in Profile and Menu.")
    MORVANE_TEXT(settingsAutoReconnectTitle, "Always Auto Reconnect")
    MORVANE_TEXT(settingsAutoReconnectSubtitle, "Automatically reconnect VPN when internet becomes available again.")
    MORVANE_TEXT(settingsPlansTitle, "Plans & Packages")
    MORVANE_TEXT(settingsPlansSubtitle, "View Plus, Pro, and Ultra prices")
    MORVANE_TEXT(settingsRateTitle, "Rate App")
    MORVANE_TEXT(settingsComputerSection, "ON THIS COMPUTER")
    MORVANE_TEXT(settingsBlockInternetTitle, "Block the internet when the VPN drops")
    MORVANE_TEXT(settingsBlockInternetSubtitle, "While the VPN is on, nothing reaches the internet outside it, even between a drop and the reconnect.")
    MORVANE_TEXT(settingsLaunchAtLoginTitle, "Launch at login")
    MORVANE_TEXT(settingsLaunchAtLoginSubtitle, "Start Morvane VPN when you log in to this computer.")
    MORVANE_TEXT(settingsConnectOnStartTitle, "Connect when Morvane VPN starts")
    MORVANE_TEXT(settingsConnectOnStartSubtitle, "Connect to the selected server as soon as the app has started.")
    MORVANE_TEXT(settingsDesktopNoticesTitle, "Desktop notifications")
    MORVANE_TEXT(settingsDesktopNoticesSubtitle, "Tell me when the VPN connects or drops, and when a plan limit ends the session.")
    MORVANE_TEXT(settingsDiagnosticsTitle, "Save diagnostics…")
    MORVANE_TEXT(settingsDiagnosticsSubtitle, "A text file to attach to a support request, without passwords or tokens")
    MORVANE_TEXT(settingsDiagnosticsDialogTitle, "Save diagnostics")
    MORVANE_TEXT(settingsDiagnosticsFileType, "Text files (*.txt)")
    MORVANE_TEXT(settingsLogFolderTitle, "Open log folder")
    MORVANE_TEXT(settingsLogFolderSubtitle, "Show the folder that holds the log file")

    // The information pages
    MORVANE_TEXT(aboutTitle, "About Us")
    MORVANE_TEXT(supportTitle, "Support")
    MORVANE_TEXT(supportHeading, "Need Help?")
    MORVANE_TEXT(privacyTitle, "Privacy Policy")

    // The sign-in, registration and password-reset pages
    MORVANE_TEXT(signInEmailLabel, "Email")
    MORVANE_TEXT(signInPasswordLabel, "Password")
    MORVANE_TEXT(signInShowPassword, "Show password")
    MORVANE_TEXT(signInHidePassword, "Hide password")
    MORVANE_TEXT(signInOr, "OR")
    MORVANE_TEXT(signInGoogleButton, "Continue with Google")
    MORVANE_TEXT(signInWait, "Please wait...")
    MORVANE_TEXT(loginTitle, "Login")
    MORVANE_TEXT(loginHeading, "Welcome Back")
    MORVANE_TEXT(loginSubtitle, "Login to continue")
    MORVANE_TEXT(loginForgotPassword, "Forgot Password?")
    MORVANE_TEXT(loginButton, "Login")
    MORVANE_TEXT(loginBusy, "Logging in...")
    MORVANE_TEXT(loginCreateAccount, "Create new account")
    MORVANE_TEXT(registerTitle, "Register")
    MORVANE_TEXT(registerHeading, "Create Account")
    MORVANE_TEXT(registerSubtitle, "Register to get started")
    MORVANE_TEXT(registerFullNameLabel, "Full Name")
    MORVANE_TEXT(registerButton, "Register")
    MORVANE_TEXT(registerBusy, "Creating...")
    MORVANE_TEXT(registerGoToLogin, "Already have an account? Login")
    MORVANE_TEXT(resetTitle, "Forgot Password")
    MORVANE_TEXT(resetHeading, "Reset your password")
    MORVANE_TEXT(resetSubtitle, "Enter your account email. Morvane VPN will send a 6-digit reset code.")
    MORVANE_TEXT(resetSendCodeButton, "Send Code")
    MORVANE_TEXT(resetVerifyHeading, "Verify Reset Code")
    MORVANE_TEXT(resetVerifyText, "Check your email and enter the 6-digit code.")
    MORVANE_TEXT(resetCodeLabel, "Reset Code")
    MORVANE_TEXT(resetVerifyButton, "Verify Code")
    MORVANE_TEXT(resetResendButton, "Resend Code")
    MORVANE_TEXT(resetNewPasswordHeading, "Set New Password")
    MORVANE_TEXT(resetNewPasswordLabel, "New Password")
    MORVANE_TEXT(resetConfirmPasswordLabel, "Confirm Password")
    MORVANE_TEXT(resetPasswordButton, "Reset Password")
    // clang-format on
};

} // namespace morvane

#undef MORVANE_TEXT
