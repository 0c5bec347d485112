#pragma once

#include "ui/texts.h"
#include "ui/ui_services.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace morvane {

class Overlays;

// The maintenance and force-update dialogs. At most one goes up per run, as an overlay
// (GateState), and once up nothing closes it: neither Escape nor a click outside, and
// "Update Now" leaves it open.
class GateDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GateDialogs belongs to the window")
    Q_PROPERTY(morvane::GateDialogs::Kind kind READ kind NOTIFY changed)
    // Whether a dialog is up (kind is not None).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The force-update dialog has one button; the maintenance dialog none.
    Q_PROPERTY(bool hasUpdateButton READ hasUpdateButton NOTIFY changed)
    Q_PROPERTY(QString updateButtonText READ updateButtonText CONSTANT)

public:
    enum class Kind { None, Maintenance, ForceUpdate };
    Q_ENUM(Kind)

    explicit GateDialogs(Overlays& overlays, QObject* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool shown() const { return m_kind != Kind::None; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    bool hasUpdateButton() const { return m_kind == Kind::ForceUpdate; }
    static QString updateButtonText() { return Texts::gateUpdateButton(); }

    // Put a dialog up; ignored while one is already up.
    void showMaintenance(const QString& title, const QString& message);
    void showForceUpdate(const QString& title, const QString& message, std::function<void()> onUpdateNow);

    // "Update Now": runs what the update check gave for it (opening the update page); the dialog
    // stays.
    Q_INVOKABLE void updateNow();

signals:
    void changed();

private:
    void putUp(Kind kind, const QString& title, const QString& message);

    Overlays& m_overlays;
    Kind m_kind = Kind::None;
    QString m_title;
    QString m_message;
    std::function<void()> m_onUpdateNow;
};

} // namespace morvane
