import QtQuick
import QtQuick.Controls

// A text field that keeps its accessible name when it hides what is typed. Qt 6.4 drops the name
// of an item flagged as a password edit, and TextField flags itself in password mode, so a screen
// reader would announce a nameless field; it still learns that the field is a password field from
// the echo mode.
TextField {
    Accessible.role: Accessible.EditableText
    Accessible.onPasswordEditChanged: if (Accessible.passwordEdit) Accessible.passwordEdit = false
}
