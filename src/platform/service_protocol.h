#pragma once

#include "core/json.h"
#include "platform/firewall_block.h"

#include <QByteArray>
#include <QString>

namespace morvane {

// The messages between the client and the privileged service: one compact JSON object per line.
//
// A request: {"version": 1, "id": N, "op": "...", ...the op's own members}. Its answer carries the
// same id and either "ok": true with the op's results or "ok": false with "error", a text for the
// user. The service also sends events, which carry "event" and no id ("exited": the tunnel's
// process ended by itself, with its "code").
//
// Every request is checked whole before anything is done for it: its types, its lengths, its
// ports and addresses; a member the op does not know is refused.
namespace ServiceProtocol {

inline constexpr int kVersion = 1;
// A line longer than this is not read: a full sing-box document fits many times over.
inline constexpr qsizetype kMaxMessageBytes = 1024 * 1024;

// The ops a client may ask for.
inline constexpr auto kClaim = "claim";     // take the tunnel for this client
inline constexpr auto kRelease = "release"; // give back a claim that no tunnel followed
inline constexpr auto kConnect = "connect"; // map, host, port, protocol: start sing-box
inline constexpr auto kDisconnect = "disconnect";
inline constexpr auto kStatus = "status"; // running: whether this client's tunnel runs
inline constexpr auto kBlockApply = "block_apply";
inline constexpr auto kBlockRemove = "block_remove";
inline constexpr auto kBlockInPlace = "block_in_place";
inline constexpr auto kBlockAccess = "block_access";
inline constexpr auto kExited = "exited";

// The same text to every user of another user's tunnel or block.
QString inUseByAnotherUser();

struct Request {
    qint64 id = 0;
    QString op;
    Json message; // the whole request, checked
};

// One line as it came (without its newline), checked. Fails with the reason; `idOut` gets the
// request's id when one could be read, so the refusal still reaches the caller's request.
Request parseRequest(const QByteArray& line, qint64* idOut = nullptr);

// A message as one line, newline included.
QByteArray encode(const Json& message);
// One line from the service, as a JSON object. Fails with the reason.
Json parseMessage(const QByteArray& line);

// A request for `op`, without its version and id (ServiceClient::call fills them in).
Json request(const char* op);
Json okReply(qint64 id);
Json errorReply(std::optional<qint64> id, const QString& error);

Json blockRulesToJson(const BlockRules& rules);
// Fails with the reason when a member is not what the firewall can be given safely.
BlockRules blockRulesFromJson(const Json& rules);

} // namespace ServiceProtocol

} // namespace morvane
