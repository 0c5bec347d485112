#include "ui/screens/home/tab_entries.h"

#include "ui/screens/home/home_screen_state.h"
#include "ui/texts.h"

#include <array>

namespace morvane {

namespace {

struct Entry {
    HomeScreenState::Tab tab;
    QString (*name)();
    const char* icon;
};

constexpr std::array<Entry, HomeScreenState::kTabCount> kEntries{{
    {HomeScreenState::HomeTab, &Texts::homeTabName, "home"},
    {HomeScreenState::ServersTab, &Texts::serversTitle, "serverRack"},
    {HomeScreenState::PremiumTab, &Texts::premiumTabName, "starOutline"},
    {HomeScreenState::ProfileTab, &Texts::profileTitle, "personOutline"},
}};

} // namespace

int TabEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kEntries.size());
}

QVariant TabEntries::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& entry = kEntries[std::size_t(index.row())];
    switch (role) {
    case TabRole:
        return int(entry.tab);
    case NameRole:
        return entry.name();
    case IconRole:
        return QString::fromLatin1(entry.icon);
    }
    return {};
}

// The icon goes to QML as iconName, not icon.
QHash<int, QByteArray> TabEntries::roleNames() const {
    return {{TabRole, "tab"}, {NameRole, "name"}, {IconRole, "iconName"}};
}

} // namespace morvane
