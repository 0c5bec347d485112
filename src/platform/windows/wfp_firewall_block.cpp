#include "platform/windows/wfp_firewall_block.h"

#include "core/error.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <fwpmu.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <optional>

#include <deque>
#include <utility>
#include <vector>

namespace morvane {

namespace {

// The client's own provider and sublayer: fixed keys, so a later run finds what an earlier one left.
constexpr GUID kProviderKey = {0x7e88b483, 0xc32e, 0x4239, {0x93, 0xa3, 0x47, 0x00, 0xd8, 0x9e, 0x5a, 0x8b}};
constexpr GUID kSubLayerKey = {0x22b6fd8d, 0xa170, 0x4bc2, {0x98, 0xc7, 0x36, 0x30, 0x17, 0x7a, 0x83, 0x1d}};

// Windows SDK keys and flags that MinGW-w64's fwpmu.h leaves out.
constexpr GUID kLayerConnectV4 = {0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
constexpr GUID kLayerConnectV6 = {0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
// FWPM_LAYER_ALE_AUTH_RECV_ACCEPT_V4 and _V6: what arrives from outside, beside what goes out.
constexpr GUID kLayerRecvAcceptV4 = {
    0xe1cd9fe7, 0xf4b5, 0x4273, {0x96, 0xc0, 0x59, 0x2e, 0x48, 0x7b, 0x86, 0x50}};
constexpr GUID kLayerRecvAcceptV6 = {
    0xa3b42c97, 0x9f04, 0x4672, {0xb8, 0x7e, 0xce, 0xe9, 0xc4, 0x83, 0x25, 0x7f}};
constexpr GUID kConditionFlags = {0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};
// FWPM_CONDITION_IP_LOCAL_INTERFACE: the adapter a connection goes out through or comes in on, by
// its LUID.
constexpr GUID kConditionLocalInterface = {
    0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}};
constexpr GUID kConditionRemoteAddress = {
    0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}};
constexpr GUID kConditionRemotePort = {0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};
constexpr GUID kConditionProtocol = {0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
constexpr UINT32 kPersistent = 0x00000001; // FWPM_PROVIDER_FLAG_, FWPM_SUBLAYER_FLAG_, FWPM_FILTER_FLAG_PERSISTENT

wchar_t kName[] = L"Morvane VPN";
wchar_t kDescription[] = L"Blocks the internet outside the VPN while Morvane VPN is meant to be on";

// `what` completes the phrase "refused to", so callers pass a verb phrase such as "add a filter".
// Missing rights get a text that tells the user what to do; other codes are shown as eight hex
// digits, so 87 reads 0x00000057.
QString failure(const char* what, DWORD result) {
    if (result == ERROR_ACCESS_DENIED)
        return QStringLiteral("changing the firewall needs administrator rights (run Morvane VPN as Administrator)");
    return QStringLiteral("the Windows Filtering Platform refused to %1 (error 0x%2)")
        .arg(QLatin1String(what))
        .arg(qulonglong(result), 8, 16, QLatin1Char('0'));
}

void check(DWORD result, const char* what) {
    if (result != ERROR_SUCCESS)
        throw Error(failure(what, result));
}

constexpr UINT32 kDynamicSession = 0x00000001; // FWPM_SESSION_FLAG_DYNAMIC

// What opening the filtering engine answers on a system that has none (Wine): no block of the
// client can be in place there. Windows answers a stopped engine otherwise, and its persistent
// filters come back when it starts again.
constexpr DWORD kNoFilteringEngine = RPC_S_CANNOT_SUPPORT;

// Thrown where the system has no filtering engine at all.
struct NoFilteringEngine : Error {
    using Error::Error;
};

class Engine {
public:
    // Dynamic: what it adds goes when it is closed (or its process ends). Otherwise what it adds
    // with the persistent flag outlives it.
    explicit Engine(bool dynamic = false) : m_dynamic(dynamic) {
        FWPM_SESSION0 session{};
        session.flags = dynamic ? kDynamicSession : 0;
        const DWORD opened = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &m_handle);
        if (opened == kNoFilteringEngine)
            throw NoFilteringEngine(failure("open", opened));
        check(opened, "open");
    }
    // The flag for what it adds: persistent unless the session is dynamic.
    UINT32 objectFlags() const { return m_dynamic ? 0 : kPersistent; }
    ~Engine() { FwpmEngineClose0(m_handle); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    HANDLE handle() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
    bool m_dynamic = false;
};

// Aborted unless committed.
class Transaction {
public:
    explicit Transaction(Engine& engine) : m_engine(engine) {
        check(FwpmTransactionBegin0(m_engine.handle(), 0), "begin a change");
    }
    ~Transaction() {
        if (!m_done)
            FwpmTransactionAbort0(m_engine.handle());
    }
    void commit() {
        // Set before the call, so a commit that fails and throws is not followed by an abort.
        m_done = true;
        check(FwpmTransactionCommit0(m_engine.handle()), "commit the change");
    }

private:
    // Only a reference: the Engine must be declared before the Transaction, so that it is
    // destroyed after it and the abort still has an open session.
    Engine& m_engine;
    bool m_done = false;
};

void addProviderAndSubLayer(Engine& engine) {
    FWPM_PROVIDER0 provider{};
    provider.providerKey = kProviderKey;
    provider.displayData.name = kName;
    provider.displayData.description = kDescription;
    provider.flags = engine.objectFlags();
    const DWORD added = FwpmProviderAdd0(engine.handle(), &provider, nullptr);
    if (added != DWORD(FWP_E_ALREADY_EXISTS))
        check(added, "add the provider");

    FWPM_SUBLAYER0 subLayer{};
    subLayer.subLayerKey = kSubLayerKey;
    subLayer.displayData.name = kName;
    subLayer.displayData.description = kDescription;
    subLayer.flags = engine.objectFlags();
    subLayer.providerKey = const_cast<GUID*>(&kProviderKey);
    subLayer.weight = 0xFFFF; // above the system's own sublayers
    const DWORD layered = FwpmSubLayerAdd0(engine.handle(), &subLayer, nullptr);
    if (layered != DWORD(FWP_E_ALREADY_EXISTS))
        check(layered, "add the sublayer");
}

void deleteFilters(Engine& engine) {
    for (const GUID& layer : {kLayerConnectV4, kLayerConnectV6, kLayerRecvAcceptV4, kLayerRecvAcceptV6}) {
        FWPM_FILTER_ENUM_TEMPLATE0 filterTemplate{};
        filterTemplate.providerKey = const_cast<GUID*>(&kProviderKey);
        filterTemplate.layerKey = layer;
        filterTemplate.enumType = FWP_FILTER_ENUM_OVERLAPPING;
        filterTemplate.actionMask = 0xFFFFFFFF;
        HANDLE enumeration = nullptr;
        check(FwpmFilterCreateEnumHandle0(engine.handle(), &filterTemplate, &enumeration), "list its filters");
        std::vector<UINT64> ids;
        for (;;) {
            FWPM_FILTER0** filters = nullptr;
            UINT32 count = 0;
            const DWORD listed = FwpmFilterEnum0(engine.handle(), enumeration, 64, &filters, &count);
            if (listed != ERROR_SUCCESS) {
                FwpmFilterDestroyEnumHandle0(engine.handle(), enumeration);
                check(listed, "list its filters");
            }
            for (UINT32 i = 0; i < count; ++i)
                ids.push_back(filters[i]->filterId);
            FwpmFreeMemory0(reinterpret_cast<void**>(&filters));
            if (count < 64)
                break;
        }
        FwpmFilterDestroyEnumHandle0(engine.handle(), enumeration);
        for (const UINT64 id : ids)
            check(FwpmFilterDeleteById0(engine.handle(), id), "delete a filter");
    }
}

// One filter's conditions and the values they point to.
class Filter {
public:
    // Conditions are added afterwards, each on a different field, and the filter matches only when
    // all of them hold. With none it matches every connection at its layer.
    Filter(FWP_ACTION_TYPE action, UINT8 weight) : m_action(action), m_weight(weight) {}

    void flagsSet(UINT32 flags) {
        FWPM_FILTER_CONDITION0 condition{};
        condition.fieldKey = kConditionFlags;
        condition.matchType = FWP_MATCH_FLAGS_ALL_SET;
        condition.conditionValue.type = FWP_UINT32;
        condition.conditionValue.uint32 = flags;
        m_conditions.push_back(condition);
    }
    void uint8Equals(const GUID& field, UINT8 value) {
        FWPM_FILTER_CONDITION0 condition{};
        condition.fieldKey = field;
        condition.matchType = FWP_MATCH_EQUAL;
        condition.conditionValue.type = FWP_UINT8;
        condition.conditionValue.uint8 = value;
        m_conditions.push_back(condition);
    }
    void portEquals(UINT16 port) {
        FWPM_FILTER_CONDITION0 condition{};
        condition.fieldKey = kConditionRemotePort;
        condition.matchType = FWP_MATCH_EQUAL;
        condition.conditionValue.type = FWP_UINT16;
        condition.conditionValue.uint16 = port;
        m_conditions.push_back(condition);
    }
    void interfaceIs(UINT64 luid) {
        FWPM_FILTER_CONDITION0 condition{};
        condition.fieldKey = kConditionLocalInterface;
        condition.matchType = FWP_MATCH_EQUAL;
        condition.conditionValue.type = FWP_UINT64;
        condition.conditionValue.uint64 = &m_luids.emplace_back(luid);
        m_conditions.push_back(condition);
    }
    // The address, or the network when `length` is shorter than the address.
    void addressIn(const GUID& field, const QHostAddress& address, int length) {
        FWPM_FILTER_CONDITION0 condition{};
        condition.fieldKey = field;
        condition.matchType = FWP_MATCH_EQUAL;
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            FWP_V4_ADDR_AND_MASK& mask = m_v4.emplace_back();
            mask.addr = address.toIPv4Address();
            mask.mask = length <= 0 ? 0 : 0xFFFFFFFFu << (32 - qMin(length, 32));
            condition.conditionValue.type = FWP_V4_ADDR_MASK;
            condition.conditionValue.v4AddrMask = &mask;
        } else {
            FWP_V6_ADDR_AND_MASK& mask = m_v6.emplace_back();
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            for (int i = 0; i < 16; ++i)
                mask.addr[i] = bytes[i];
            mask.prefixLength = UINT8(qBound(0, length, 128));
            condition.conditionValue.type = FWP_V6_ADDR_MASK;
            condition.conditionValue.v6AddrMask = &mask;
        }
        m_conditions.push_back(condition);
    }

    void add(Engine& engine, const GUID& layer) {
        FWPM_FILTER0 filter{};
        filter.displayData.name = kName;
        filter.displayData.description = kDescription;
        filter.flags = engine.objectFlags();
        filter.providerKey = const_cast<GUID*>(&kProviderKey);
        filter.layerKey = layer;
        filter.subLayerKey = kSubLayerKey;
        filter.weight.type = FWP_UINT8;
        filter.weight.uint8 = m_weight;
        filter.numFilterConditions = UINT32(m_conditions.size());
        filter.filterCondition = m_conditions.empty() ? nullptr : m_conditions.data();
        filter.action.type = m_action;
        UINT64 id = 0;
        check(FwpmFilterAdd0(engine.handle(), &filter, nullptr, &id), "add a filter");
    }

private:
    FWP_ACTION_TYPE m_action;
    UINT8 m_weight;
    std::vector<FWPM_FILTER_CONDITION0> m_conditions;
    std::deque<FWP_V4_ADDR_AND_MASK> m_v4; // stable addresses for the conditions
    std::deque<FWP_V6_ADDR_AND_MASK> m_v6;
    std::deque<UINT64> m_luids;
};

constexpr UINT8 kUdp = 17;
constexpr UINT8 kIcmpV6 = 58;

// The adapter's LUID; none when no adapter has that name (sing-box has not made it yet).
std::optional<UINT64> interfaceLuid(const QString& name) {
    if (name.isEmpty())
        return std::nullopt;
    NET_LUID luid{};
    if (ConvertInterfaceAliasToLuid(reinterpret_cast<const WCHAR*>(name.utf16()), &luid) != NO_ERROR)
        return std::nullopt;
    return luid.Value;
}

void addFilters(Engine& engine, const BlockRules& rules) {
    // The tunnel adapter is taken as it is now: its LUID is new with every start of sing-box, so
    // the block is applied again once sing-box has made it. Before that nothing can go through it.
    const std::optional<UINT64> tunnel = interfaceLuid(rules.tunnelInterface);
    // The same rules for connections going out and for connections accepted from outside.
    for (const auto& [v6, layer] :
         {std::pair{false, kLayerConnectV4}, std::pair{true, kLayerConnectV6},
          std::pair{false, kLayerRecvAcceptV4}, std::pair{true, kLayerRecvAcceptV6}}) {
        const auto sameFamily = [v6](const QHostAddress& address) {
            return (address.protocol() == QAbstractSocket::IPv6Protocol) == v6;
        };

        Filter(FWP_ACTION_BLOCK, 0).add(engine, layer);

        Filter loopback(FWP_ACTION_PERMIT, 15);
        loopback.flagsSet(FWP_CONDITION_FLAG_IS_LOOPBACK);
        loopback.add(engine, layer);

        if (tunnel) {
            Filter throughTunnel(FWP_ACTION_PERMIT, 14);
            throughTunnel.interfaceIs(*tunnel);
            throughTunnel.add(engine, layer);
        }
        for (const BlockRules::Destination& destination : rules.destinations) {
            if (destination.address.isNull() || destination.port == 0 || !sameFamily(destination.address))
                continue;
            Filter allowed(FWP_ACTION_PERMIT, 13);
            allowed.addressIn(kConditionRemoteAddress, destination.address, v6 ? 128 : 32);
            allowed.portEquals(destination.port);
            allowed.add(engine, layer);
        }
        for (const QString& network : rules.localNetworks) {
            const auto [address, length] = QHostAddress::parseSubnet(network);
            if (address.isNull() || !sameFamily(address))
                continue;
            Filter local(FWP_ACTION_PERMIT, 12);
            local.addressIn(kConditionRemoteAddress, address, length);
            local.add(engine, layer);
        }
        Filter dhcp(FWP_ACTION_PERMIT, 12);
        dhcp.uint8Equals(kConditionProtocol, kUdp);
        dhcp.portEquals(v6 ? 547 : 67);
        dhcp.add(engine, layer);
        if (v6) {
            // Neighbour discovery, which DHCPv6 answers need; it stays on the local link.
            for (const char* network : {"fe80::/10", "ff02::/16"}) {
                const auto [address, length] = QHostAddress::parseSubnet(QLatin1String(network));
                Filter discovery(FWP_ACTION_PERMIT, 12);
                discovery.uint8Equals(kConditionProtocol, kIcmpV6);
                discovery.addressIn(kConditionRemoteAddress, address, length);
                discovery.add(engine, layer);
            }
        }
    }
}

} // namespace

std::unique_ptr<FirewallBlock> createFirewallBlock(Clock&) {
    return std::make_unique<WfpFirewallBlock>();
}

struct WfpFirewallBlock::HeldSession {
    Engine engine{true};
};

WfpFirewallBlock::WfpFirewallBlock(Lifetime lifetime) : m_lifetime(lifetime) {}

WfpFirewallBlock::~WfpFirewallBlock() = default;

namespace {

// Takes away every filter of the provider, its sublayer and the provider, in one transaction.
void removeAll(Engine& engine) {
    Transaction transaction(engine);
    deleteFilters(engine);
    const DWORD subLayer = FwpmSubLayerDeleteByKey0(engine.handle(), &kSubLayerKey);
    if (subLayer != DWORD(FWP_E_SUBLAYER_NOT_FOUND))
        check(subLayer, "delete the sublayer");
    const DWORD provider = FwpmProviderDeleteByKey0(engine.handle(), &kProviderKey);
    if (provider != DWORD(FWP_E_PROVIDER_NOT_FOUND))
        check(provider, "delete the provider");
    transaction.commit();
}

} // namespace

QCoro::Task<> WfpFirewallBlock::apply(BlockRules rules) {
    const auto replace = [&rules](Engine& engine) {
        Transaction transaction(engine);
        addProviderAndSubLayer(engine);
        deleteFilters(engine);
        addFilters(engine, rules);
        transaction.commit();
    };
    if (m_lifetime == Lifetime::HeldBySession) {
        // The session is opened with the first block and held until it is lifted.
        if (!m_session)
            m_session = std::make_unique<HeldSession>();
        replace(m_session->engine);
    } else {
        Engine engine;
        replace(engine);
    }
    co_return;
}

QCoro::Task<> WfpFirewallBlock::remove() {
    // A held session's objects go with it; persistent ones (an earlier version's) are deleted.
    m_session.reset();
    try {
        Engine engine;
        removeAll(engine);
    } catch (const NoFilteringEngine&) {
        // Nothing to take away where there is no filtering engine.
    }
    co_return;
}

QCoro::Task<bool> WfpFirewallBlock::isInPlace() {
    std::optional<Engine> opened;
    try {
        opened.emplace();
    } catch (const NoFilteringEngine&) {
        co_return false;
    }
    Engine& engine = *opened;
    FWPM_SUBLAYER0* subLayer = nullptr;
    const DWORD found = FwpmSubLayerGetByKey0(engine.handle(), &kSubLayerKey, &subLayer);
    if (found == DWORD(FWP_E_SUBLAYER_NOT_FOUND))
        co_return false;
    check(found, "read the sublayer");
    FwpmFreeMemory0(reinterpret_cast<void**>(&subLayer));
    co_return true;
}

bool WfpFirewallBlock::tunnelAdapterPresent(const BlockRules& rules) {
    return interfaceLuid(rules.tunnelInterface).has_value();
}

QCoro::Task<> WfpFirewallBlock::checkAccess() {
    // A change that is never committed: refused without the rights.
    Engine engine;
    // Its destructor aborts on return, so no provider or sublayer is left behind and isInPlace
    // gives the same answer as before.
    Transaction transaction(engine);
    addProviderAndSubLayer(engine);
    co_return;
}

} // namespace morvane
