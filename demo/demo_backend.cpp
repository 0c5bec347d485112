/*
 * Runs an in-memory HTTP service on a loopback address that plays the server side of a VPN client:
 * accounts, server catalogue, notifications and usage sessions. The constructor seeds a demo
 * account, and start() builds the catalogue before it begins to listen. answer() hands a request
 * to route(), which picks a handler by path and method; handlers read the JSON body through the
 * helpers below and refuse by throwing Refusal, which answer() turns into an error reply. Handlers
 * share the maps of accounts, tokens and sessions: a token leads to an account id, and a session
 * points back to its account by id. Reset and deletion codes are handed out through the log
 * signal.
 */
#include "demo_backend.h"

#include "core/clock.h"
#include "core/error.h"
#include "services/api_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace morvane::demo {

namespace {

// Plan limits are given in units of this size and usage is counted in bytes, so limits are
// multiplied by it before the two are compared.
constexpr qint64 kMiB = 1024 * 1024;
// The LL suffix keeps the product 64-bit. It matters for multiples: 30 days is 2,592,000,000 ms,
// more than a 32-bit int can hold.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
// The log lines that hand out codes say "valid for 10 minutes" as fixed text, so a change here has
// to be made there too.
constexpr qint64 kCodeLifetimeMs = 10LL * 60 * 1000;
// Wrong guesses a code survives before it is dropped: the fifth wrong one discards it.
constexpr int kCodeAttempts = 5;
// Used both when a key is stored and when a password is checked. The two must agree, or no stored
// password would match again.
constexpr int kPasswordIterations = 20000;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// counts as two.
constexpr int kMinPasswordLength = 8;

const QString kLogTag = QStringLiteral("MORVANE DEMO BACKEND: ");
// Shared by the bearer check and startSession(), so a dead token reads the same whether it came in
// the header or in the body.
const QString kExpiredToken = QStringLiteral("Session expired. Please sign in again.");

// A refused request: the status and the "message" of its answer.
struct Refusal {
    int status;
    QString message;
};

// Builds the error shape for refusals caught in answer() and for the 404 and 405 replies that
// route() returns itself.
HttpAnswer failure(int status, const QString& message) {
    return HttpAnswer::json({{"success", false}, {"message", toStd(message)}}, status);
}

// Copies the fields of body next to "success": true, so {"message": "x"} becomes {"success": true,
// "message": "x"}. The body must be an object, since it.key() has no meaning for arrays; it is
// taken by value so its fields can be moved out.
HttpAnswer success(Json body, int status = 200) {
    Json out = {{"success", true}};
    for (auto it = body.begin(); it != body.end(); ++it)
        out[it.key()] = std::move(*it);
    return HttpAnswer::json(out, status);
}

// Draws 32-bit words from the system generator until there are enough bytes, then cuts the
// surplus. For 6 bytes it draws two words, 8 bytes, and drops 2; the extra 4 in reserve() leave
// room for that overshoot.
QByteArray randomBytes(int count) {
    QByteArray out;
    out.reserve(count + 4);
    while (out.size() < count) {
        const quint32 word = QRandomGenerator::system()->generate();
        out.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    out.truncate(count);
    return out;
}

// The URL alphabet without "=" padding lets the text stand in headers and links unescaped. 32
// bytes give 43 characters.
QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The alphabet leaves out i, l, o, I, L, O, 0 and 1, which are easily confused when a password is
// read off a screen. bounded() excludes its upper limit, so the index stays inside the alphabet.
QString randomPassword() {
    static const QString alphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789");
    QString out;
    for (int i = 0; i < 14; ++i)
        out.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return out;
}

// Gives UTC to the second, as in 2024-05-01T08:30:00Z. The first ten characters are the date, and
// the expiry fields rely on that when they cut the text with substr(0, 10).
std::string isoTime(qint64 ms) {
    return toStd(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate));
}

// Rounds to two decimals by scaling up, rounding and scaling back: 1,000,000 bytes are 0.9537 MiB,
// which gives 0.95.
double megabytes(qint64 bytes) {
    return std::round(double(bytes) / double(kMiB) * 100.0) / 100.0;
}

// An unset limit goes out as JSON null, which keeps "no limit" apart from a limit of 0.
Json optionalNumber(const std::optional<qint64>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// running time does not tell where two secrets differ. A length mismatch returns at once.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// An empty or blank body counts as {}, so the caller's field checks can name what is missing. Text
// that does not parse, and valid JSON that is not an object, such as [1], get the same 400.
Json bodyObject(const HttpRequest& request) {
    if (request.body.trimmed().isEmpty())
        return Json::object();
    Json body;
    // The parser's own Error is turned into a Refusal here, so bad input from the client is
    // answered as 400 and not handled as an internal failure.
    try {
        body = parseJson(request.body);
    } catch (const Error&) {
        throw Refusal{400, QStringLiteral("Request body must be a JSON object")};
    }
    if (!body.is_object())
        throw Refusal{400, QStringLiteral("Request body must be a JSON object")};
    return body;
}

// A text field. Required: present, a string, not blank. Optional: absent or null gives "".
QString text(const Json& body, const char* key, bool required = true) {
    const Json& value = member(body, key);
    // A required field that is null falls through to the last check, where it fails as "is
    // required".
    if (value.is_null() && !required)
        return {};
    // An optional field of the wrong type is refused, not treated as absent: "full_name": 5 gives
    // 400.
    if (!required) {
        if (!value.is_string())
            throw Refusal{400, QStringLiteral("%1 must be text").arg(QLatin1String(key))};
        return QString::fromStdString(value.get<std::string>());
    }
    // Trimming serves the blank test alone; the value is returned with its spaces. Passwords need
    // that, and callers that want trimmed text, such as registerAccount() with the email, trim it
    // themselves.
    if (!value.is_string() || QString::fromStdString(value.get<std::string>()).trimmed().isEmpty())
        throw Refusal{400, QStringLiteral("%1 is required").arg(QLatin1String(key))};
    return QString::fromStdString(value.get<std::string>());
}

// The fallback covers an absent or null field, not a malformed one: "12" in quotes or 12.5 is
// refused even when a fallback is given. Without a fallback, null fails the integer test and is
// refused as well.
qint64 integer(const Json& body, const char* key, std::optional<qint64> fallback = std::nullopt) {
    const Json& value = member(body, key);
    if (value.is_null() && fallback)
        return *fallback;
    if (!value.is_number_integer())
        throw Refusal{400, QStringLiteral("%1 must be an integer").arg(QLatin1String(key))};
    return value.get<qint64>();
}

bool plausibleEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    return pattern.match(email).hasMatch();
}

// Run where a user chooses a password: registration, reset and change. Login leaves it out and
// simply compares.
void checkNewPassword(const QString& password) {
    if (password.size() < kMinPasswordLength)
        throw Refusal{400, QStringLiteral("Password must be at least %1 characters").arg(kMinPasswordLength)};
}

} // namespace

DemoBackend::DemoBackend(Clock& clock, DemoOptions options, QObject* parent)
    : LoopbackHttpServer(parent), m_clock(clock), m_options(std::move(options)) {
    // The fixed reference for the demo plan's expiry and for the ages of seeded notifications and
    // broadcasts, so their timestamps stay the same for the whole run.
    m_startedAtMs = m_clock.nowMs();
    // Kept in a member because the account stores just a salt and a derived key, from which the
    // password cannot be read back.
    m_demoPassword = m_options.demoPassword.isEmpty() ? randomPassword() : m_options.demoPassword;

    // createAccount(false) starts the account on the free plan; the lines below replace that with
    // the paid one.
    Account& demo = createAccount(false);
    demo.email = kDemoEmail;
    demo.fullName = kDemoFullName;
    demo.plan = proPlan();
    // Overrides the limit in this account's own copy of the plan. When the option is not set, the
    // plan keeps its own value.
    if (m_options.sessionLimitMinutes)
        demo.plan.sessionLimitMinutes = m_options.sessionLimitMinutes;
    demo.expiryMs = m_startedAtMs + 30 * kDayMs;
    demo.dataUsedBytes = 1536 * kMiB; // some use this month already, so the numbers show
    setPassword(demo, m_demoPassword);
    for (const NotificationSeed& seed : demoAccountNotifications()) {
        // Ids come from the counter that notify() also uses, so they are unique across accounts.
        // An age of 90 minutes puts the creation time 5,400,000 ms before the start. Append order
        // matters: userNotifications() lists from the back.
        UserNotification n{m_nextNotificationId++, seed.title, seed.message,
                           m_startedAtMs - seed.ageMinutes * 60 * 1000, seed.read};
        demo.notifications.append(n);
    }
}

DemoBackend::~DemoBackend() = default;

// Opens one listener per seeded endpoint, builds the catalogue in a local variable, stores it and
// then listens. In that order no request can meet a half-built catalogue, and an exception on the
// way leaves m_catalogue as it was.
void DemoBackend::start(quint16 port, const QHostAddress& address) {
    // Checked before a socket is opened, so an address reachable from other machines is refused
    // with nothing left half started.
    if (!address.isLoopback())
        throw Error(QStringLiteral("refusing to listen on %1: only a loopback address is allowed")
                        .arg(address.toString()));
    Json catalogue = Json::array();
    for (const ServerSeed& seed : catalogueSeed()) {
        Json endpoints = Json::array();
        Json ports = Json::array();
        for (const EndpointSeed& e : seed.endpoints) {
            // Each endpoint is a real loopback port, so the client's TCP latency check connects.
            auto* listener = new QTcpServer(this);
            // Port 0 lets the system choose a free port; the real number is known only after
            // listen() and is read back with serverPort().
            if (!listener->listen(QHostAddress(QHostAddress::LocalHost), 0))
                throw Error(QStringLiteral("cannot open an endpoint port: ") + listener->errorString());
            // Accepts and closes at once, which is enough for a check that measures the time to
            // connect. The loop empties the queue because several connections may be waiting when
            // the signal is handled, and deleteLater() leaves the deletion of the socket to the
            // event loop.
            connect(listener, &QTcpServer::newConnection, listener, [listener] {
                while (QTcpSocket* socket = listener->nextPendingConnection()) {
                    socket->close();
                    socket->deleteLater();
                }
            });
            m_endpointListeners.append(listener);
            const int endpointPort = listener->serverPort();
            // The port is listed twice: in the server's plain "ports" array and in the endpoint's
            // own entry.
            ports.push_back(endpointPort);
            // The uuid, public key and short id are drawn afresh at each start, so a client must
            // not keep them across restarts. 4 random bytes give a short id of 8 hex digits.
            endpoints.push_back({
                {"label", toStd(e.label)},
                {"protocol", toStd(e.protocol)},
                {"host", "127.0.0.1"},
                {"ip", "127.0.0.1"},
                {"port", endpointPort},
                {"uuid", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                {"flow", "xtls-rprx-vision"},
                {"network", "tcp"},
                {"security", "reality"},
                {"sni", toStd(e.sni)},
                {"public_key", toStd(base64Url(randomBytes(32)))},
                {"short_id", randomBytes(4).toHex().toStdString()},
                {"fingerprint", "chrome"},
                {"spider_x", "/"},
                {"fragment_enabled", false},
                {"is_active", e.active},
                {"priority_order", e.priority},
            });
        }
        // startSession() looks servers up in this JSON by "id" and reads "status" and
        // "server_name" from it, so those keys and the type of "id" must stay in step with it.
        catalogue.push_back({
            {"id", seed.id},
            {"server_name", toStd(seed.name)},
            {"country", toStd(seed.country)},
            {"region", toStd(seed.country)},
            {"host", "127.0.0.1"},
            {"ip", "127.0.0.1"},
            {"is_premium", seed.premium},
            {"vpn_types", Json::array({"vless"})},
            {"ports", ports},
            {"priority_order", seed.priorityOrder},
            {"status", toStd(seed.status)},
            {"load_percent", seed.loadPercent},
            {"online_users", seed.onlineUsers},
            {"health_status", toStd(seed.healthStatus)},
            {"endpoints", endpoints},
        });
    }
    static const char* const countries[] = {"Singapore", "Thailand", "Japan", "United States", "Germany"};
    // Adds generated servers to make the list long; with extraServers at 0 the loop adds none. Ids
    // count up from 10000, and seeded ids have to stay clear of that range because the lookup
    // takes the first match.
    for (int i = 0; i < m_options.extraServers; ++i) {
        const qint64 id = 10000 + i;
        // These endpoints share a fixed port and get no listener of their own. Their priorities
        // run 3, 2, 1, and the third one is inactive.
        Json endpoints = Json::array();
        for (int e = 0; e < 3; ++e)
            endpoints.push_back({{"label", "Endpoint " + std::to_string(e)},
                                 {"protocol", "vless"},
                                 {"host", "127.0.0.1"},
                                 {"port", 9},
                                 {"uuid", toStd(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                                 {"flow", "xtls-rprx-vision"},
                                 {"sni", "www.example.com"},
                                 {"public_key", toStd(base64Url(randomBytes(32)))},
                                 {"short_id", randomBytes(4).toHex().toStdString()},
                                 {"is_active", e != 2},
                                 {"priority_order", 3 - e}});
        // Fields derive from i, so the list has the same spread in each run. For i = 7: id 10007,
        // country index 2 (Japan), not premium since 7 % 3 is 1, priority 107, load 7.
        catalogue.push_back({{"id", id},
                             {"server_name", "Fleet " + std::to_string(id)},
                             {"country", countries[i % 5]},
                             {"region", countries[i % 5]},
                             {"host", "127.0.0.1"},
                             {"is_premium", i % 3 == 0},
                             {"vpn_types", Json::array({"vless"})},
                             {"priority_order", 100 + i % 10},
                             {"status", "ACTIVE"},
                             {"load_percent", i % 100},
                             {"health_status", "healthy"},
                             {"endpoints", std::move(endpoints)}});
    }
    // Must come before listening starts, as the catalogue handler sends this member as it is.
    m_catalogue = std::move(catalogue);
    listenOnLoopback(port, address);
}

void DemoBackend::log(const QString& text) {
    emit logLine(kLogTag + text);
}

// The one place where handler results and exceptions become a reply. Refusal is a plain struct,
// not a std::exception, so it needs its own catch. Changes a handler made before throwing are not
// undone, which is why handlers check first and modify afterwards.
void DemoBackend::answer(const HttpRequest& request, QHttpServerResponder&& responder) {
    HttpAnswer out;
    try {
        out = route(request);
    } catch (const Refusal& refusal) {
        out = failure(refusal.status, refusal.message);
    } catch (const std::exception& e) {
        // The details go to the log and the client gets a general text, so internals do not leak
        // into replies.
        log(QStringLiteral("internal error: ") + QString::fromUtf8(e.what()));
        out = failure(500, QStringLiteral("Internal server error"));
    }
    // The three values go into one arg() call, which substitutes them in a single pass. With
    // chained calls, a path containing "%2" would be taken for a placeholder.
    log(QStringLiteral("%1 %2 %3")
            .arg(QString::fromLatin1(request.method), request.path, QString::number(out.status)));
    // Added after the handler has run, so handlers need not care. The 204 reply has an empty
    // content type and is left alone.
    if (out.contentType == "application/json")
        out.contentType += "; charset=utf-8";
    reply(std::move(responder), out);
}

// Compares the whole path with the table, then tries the one path that carries an id. A known path
// with the wrong method gives 405, an unknown path 404.
HttpAnswer DemoBackend::route(const HttpRequest& request) {
    static const Route routes[] = {
        {"POST", "/users/guest-login", &DemoBackend::guestLogin},
        {"POST", "/users/login", &DemoBackend::login},
        {"POST", "/users/register", &DemoBackend::registerAccount},
        {"POST", "/users/forgot-password", &DemoBackend::forgotPassword},
        {"POST", "/users/verify-reset-otp", &DemoBackend::verifyResetOtp},
        {"POST", "/users/reset-password", &DemoBackend::resetPassword},
        {"POST", "/user/change-password", &DemoBackend::changePassword},
        {"POST", "/user/request-account-delete-otp", &DemoBackend::requestAccountDeleteOtp},
        {"POST", "/user/confirm-account-delete", &DemoBackend::confirmAccountDelete},
        {"POST", "/user/device-sync", &DemoBackend::deviceSync},
        {"POST", "/user/presence", &DemoBackend::presence},
        {"POST", "/user/logout", &DemoBackend::logout},
        {"GET", "/user/plan-status", &DemoBackend::planStatus},
        {"GET", "/app/servers", &DemoBackend::catalogue},
        {"GET", "/app/settings", &DemoBackend::settings},
        {"GET", "/app/notifications", &DemoBackend::broadcasts},
        {"GET", "/user/notifications", &DemoBackend::userNotifications},
        {"GET", "/user/notifications/unread-count", &DemoBackend::unreadCount},
        {"POST", "/sessions/start", &DemoBackend::startSession},
        {"POST", "/sessions/usage", &DemoBackend::sessionUsage},
        {"POST", "/sessions/end", &DemoBackend::endSession},
        {"GET", "/generate_204", &DemoBackend::generate204},
    };
    bool knownPath = false;
    for (const Route& r : routes) {
        if (request.path != QLatin1String(r.path))
            continue;
        knownPath = true;
        // On a method mismatch the search goes on, since a later row may hold the same path with
        // another method.
        if (request.method == r.method)
            return (this->*r.handler)(request);
    }
    // The limit of 15 digits keeps the captured id far below the 64-bit maximum of about 9.2e18,
    // so toLongLong() cannot overflow. A longer id does not match and ends as 404.
    static const QRegularExpression markReadPath(QStringLiteral(R"(^/user/notifications/(\d{1,15})/read$)"));
    if (const auto match = markReadPath.match(request.path); match.hasMatch()) {
        if (request.method == "PATCH")
            return markRead(request, match.captured(1).toLongLong());
        knownPath = true;
    }
    if (knownPath)
        return failure(405, QStringLiteral("Method not allowed"));
    return failure(404, QStringLiteral("Not found"));
}

// --- Accounts and tokens ---

DemoBackend::Account& DemoBackend::createAccount(bool guest) {
    // Takes the next id from a counter that is never turned back, so the id of a deleted account
    // is not given out again. Callers fill in email, name, password and devices through the
    // returned reference.
    Account account;
    account.id = m_nextAccountId++;
    account.guest = guest;
    account.plan = guest ? guestPlan() : freePlan();
    // 8 random bytes become 16 hex digits after the prefix. startSession() accepts this id in
    // place of a token.
    if (guest)
        account.guestId = QStringLiteral("guest_") + QString::fromLatin1(randomBytes(8).toHex());
    // std::move() is just a cast, so account.id is still intact when it is read as the key; the
    // contents move during the assignment. The reference returned is to the stored element, not to
    // the local variable.
    return m_accounts[account.id] = std::move(account);
}

DemoBackend::Account* DemoBackend::accountByEmail(const QString& email) {
    const QString wanted = email.trimmed();
    for (auto& [id, account] : m_accounts)
        if (!account.guest && account.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return &account;
    return nullptr;
}

// An account may hold several tokens at once, one per sign-in. No expiry time is stored: a token
// works until logout, revocation or deletion of the account removes it.
QString DemoBackend::issueToken(const Account& account) {
    const QString token = base64Url(randomBytes(32));
    m_tokens.insert(token, account.id);
    return token;
}

// Removes the account's tokens apart from the one given as except. Password reset and account
// deletion call it without that argument, a password change passes the caller's own token.
void DemoBackend::revokeTokens(qint64 accountId, const QString& except) {
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        // erase() returns the next iterator, so the loop advances by itself only when it keeps an
        // entry; a further step after an erase would skip one.
        if (it.value() == accountId && it.key() != except)
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

// Resolves the bearer token to its account or throws 401. The reference points into m_accounts, so
// it must not be used after that account is erased.
DemoBackend::Account& DemoBackend::bearerAccount(const HttpRequest& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ") || header.mid(7).trimmed().isEmpty())
        throw Refusal{401, QStringLiteral("Authorization token is required")};
    // mid(7) cuts off "Bearer " with its space. changePassword() and logout() cut the header the
    // same way to find the same token, so the three have to change together.
    const auto token = m_tokens.constFind(QString::fromLatin1(header.mid(7).trimmed()));
    if (token == m_tokens.cend())
        throw Refusal{401, kExpiredToken};
    // A token whose account no longer exists gets the same answer as an unknown one.
    const auto account = m_accounts.find(token.value());
    if (account == m_accounts.end())
        throw Refusal{401, kExpiredToken};
    return account->second;
}

// For actions that need an email and a password, which guests lack. A guest's token is valid,
// hence 403 and not 401.
DemoBackend::Account& DemoBackend::registeredBearerAccount(const HttpRequest& request,
                                                           const QString& guestRefusal) {
    Account& account = bearerAccount(request);
    if (account.guest)
        throw Refusal{403, guestRefusal};
    return account;
}

// Draws a new salt each time, so the same password gives a different key on the next call. It
// leaves tokens untouched; callers that must end other sessions do so themselves.
void DemoBackend::setPassword(Account& account, const QString& password) {
    account.passwordSalt = randomBytes(16);
    // Hash, UTF-8 encoding, iteration count and the 32-byte length must equal those in
    // passwordMatches().
    account.passwordKey = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                             account.passwordSalt, kPasswordIterations, 32);
}

// Derives a key from the offered password with the stored salt and compares the two. An empty
// stored key means no password was set, as for guests, and matches nothing.
bool DemoBackend::passwordMatches(const Account& account, const QString& password) const {
    if (account.passwordKey.isEmpty())
        return false;
    return sameBytes(account.passwordKey,
                     QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                        account.passwordSalt, kPasswordIterations, 32));
}

DemoBackend::Code DemoBackend::newCode() {
    // The bound is exclusive, giving 0 to 999999; padding to six places turns 42 into "000042".
    // The result replaces a code the account already had, so the older one stops working and the
    // attempts start afresh.
    const quint32 value = QRandomGenerator::system()->bounded(1000000u);
    return Code{QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0')), m_clock.nowMs() + kCodeLifetimeMs,
                kCodeAttempts};
}

// Takes the optional by reference because it drops a code that has expired or used up its
// attempts. A match leaves the code in place, so verifyResetOtp() can confirm it and
// resetPassword() can still use it; consuming it is up to the caller.
bool DemoBackend::codeMatches(std::optional<Code>& code, const QString& digits) {
    if (!code)
        return false;
    // The end is exclusive: at exactly expiresAtMs the code is already gone.
    if (m_clock.nowMs() >= code->expiresAtMs) {
        code.reset();
        return false;
    }
    if (sameBytes(code->digits.toLatin1(), digits.trimmed().toLatin1()))
        return true;
    // Counts wrong entries alone. From 5 left, four of them bring it to 1 and the fifth to 0,
    // which discards the code; after that even the right digits fail until a new one is requested.
    if (--code->attemptsLeft <= 0)
        code.reset();
    return false;
}

void DemoBackend::notify(Account& account, const QString& title, const QString& message) {
    account.notifications.append({m_nextNotificationId++, title, message, m_clock.nowMs(), false});
}

// Guests have no email, so their generated id names them in the log.
QString DemoBackend::who(const Account& account) const {
    return account.guest ? account.guestId : account.email;
}

Json DemoBackend::userJson(const Account& account) const {
    if (account.guest)
        // Guests carry an id too, so a client that restores a guest session checks its token at
        // start-up (device sync) and signs in again when this in-memory service was restarted.
        return {{"id", account.id},
                {"type", "guest"},
                {"guest_id", toStd(account.guestId)},
                {"is_premium", false},
                {"auth_provider", "guest"}};
    // The expiry is cut to its date and sent just for paid plans; on other plans it is null.
    return {
        {"id", account.id},
        {"type", "user"},
        {"email", toStd(account.email)},
        {"full_name", toStd(account.fullName)},
        {"is_premium", account.plan.paid},
        {"premium_expiry", account.plan.paid ? Json(isoTime(account.expiryMs).substr(0, 10)) : Json(nullptr)},
        {"auth_provider", "password"}};
}

// --- Identity endpoints ---

HttpAnswer DemoBackend::guestLogin(const HttpRequest& request) {
    // A device is tied to its guest by device_id: a known device gets the same guest back with an
    // additional token, an unknown one gets a new guest. After a logout has released the device,
    // the next call creates a new guest.
    const Json body = bodyObject(request);
    const QString deviceId = text(body, "device_id");
    Account* guest = nullptr;
    for (auto& [id, account] : m_accounts)
        if (account.guest && account.devices.contains(deviceId))
            guest = &account;
    if (!guest) {
        guest = &createAccount(true);
        guest->devices.insert(deviceId);
        log(QStringLiteral("new guest %1").arg(guest->guestId));
    }
    return success({{"message", "Guest login successful"},
                    {"token", toStd(issueToken(*guest))},
                    {"user", userJson(*guest)}});
}

HttpAnswer DemoBackend::login(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const QString email = text(body, "email");
    const QString password = text(body, "password");
    const QString deviceId = text(body, "device_id");
    Account* account = accountByEmail(email);
    // An unknown email and a wrong password share one message, so the text does not show which of
    // the two was wrong.
    if (!account || !passwordMatches(*account, password))
        throw Refusal{401, QStringLiteral("Invalid email or password")};
    account->devices.insert(deviceId);
    log(QStringLiteral("%1 signed in").arg(account->email));
    return success({{"message", "Login successful"},
                    {"token", toStd(issueToken(*account))},
                    {"user", userJson(*account)}});
}

HttpAnswer DemoBackend::registerAccount(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const QString email = text(body, "email").trimmed();
    const QString password = text(body, "password");
    // Read as optional so that a missing name reaches the check below and gets its worded message
    // instead of the generic "full_name is required".
    const QString fullName = text(body, "full_name", false).trimmed();
    const QString deviceId = text(body, "device_id");
    if (!plausibleEmail(email))
        throw Refusal{400, QStringLiteral("Please enter a valid email address")};
    if (fullName.isEmpty())
        throw Refusal{400, QStringLiteral("Full name is required")};
    checkNewPassword(password);
    // The last of the checks. They come before createAccount(), so a refused registration leaves
    // no half-filled account behind.
    if (accountByEmail(email))
        throw Refusal{409, QStringLiteral("An account with this email already exists")};

    Account& account = createAccount(false);
    account.email = email;
    account.fullName = fullName;
    account.devices.insert(deviceId);
    setPassword(account, password);
    notify(account, QStringLiteral("Welcome to Morvane VPN"),
           QStringLiteral("Hello %1, your account is ready.").arg(fullName));
    log(QStringLiteral("registered %1 (free plan)").arg(email));
    // Includes a token, so the new user is signed in without a separate login; 201 marks the
    // creation.
    return success({{"message", "Registration successful"},
                    {"token", toStd(issueToken(account))},
                    {"user", userJson(account)}},
                   201);
}

HttpAnswer DemoBackend::forgotPassword(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const QString email = text(body, "email").trimmed();
    if (Account* account = accountByEmail(email)) {
        // Nothing is mailed: the log line below is how the code reaches the person running the
        // service. A repeated request overwrites the earlier code.
        account->resetCode = newCode();
        log(QStringLiteral("password reset code for %1: %2 (valid for 10 minutes)")
                .arg(account->email, account->resetCode->digits));
    }
    // The same answer whether or not the account exists, so the call does not reveal accounts.
    return success({{"message", "If an account exists for this email, a reset code has been sent."}});
}

// Checks the code without using it up, as resetPassword() needs it again. Wrong digits here count
// against the same five attempts.
HttpAnswer DemoBackend::verifyResetOtp(const HttpRequest& request) {
    const Json body = bodyObject(request);
    Account* account = accountByEmail(text(body, "email"));
    const QString code = text(body, "code");
    if (!account || !codeMatches(account->resetCode, code))
        throw Refusal{400, QStringLiteral("Invalid or expired code")};
    return success({{"message", "Code verified"}});
}

HttpAnswer DemoBackend::resetPassword(const HttpRequest& request) {
    const Json body = bodyObject(request);
    Account* account = accountByEmail(text(body, "email"));
    const QString code = text(body, "code");
    const QString password = text(body, "password");
    if (!account || !codeMatches(account->resetCode, code))
        throw Refusal{400, QStringLiteral("Invalid or expired code")};
    // Comes after the code check but before the code is cleared, so a password that is too short
    // can be corrected and sent again with the same code.
    checkNewPassword(password);
    // Makes the code single-use now that the remaining checks have passed.
    account->resetCode.reset();
    setPassword(*account, password);
    // Whoever knew the old password is signed out everywhere.
    revokeTokens(account->id);
    notify(*account, QStringLiteral("Password reset"), QStringLiteral("Your password was reset."));
    log(QStringLiteral("password reset for %1").arg(account->email));
    return success({{"message", "Password has been reset. Please sign in."}});
}

// Needs the current password as well as the token, so holding a signed-in device is not enough to
// take over the account.
HttpAnswer DemoBackend::changePassword(const HttpRequest& request) {
    Account& account =
        registeredBearerAccount(request, QStringLiteral("Login is required to change password"));
    const Json body = bodyObject(request);
    const QString current = text(body, "current_password");
    const QString next = text(body, "new_password");
    if (!passwordMatches(account, current))
        throw Refusal{400, QStringLiteral("Current password is incorrect")};
    checkNewPassword(next);
    setPassword(account, next);
    // This device stays signed in with its token; every other session of the account ends.
    revokeTokens(account.id, QString::fromLatin1(request.header("Authorization").mid(7).trimmed()));
    notify(account, QStringLiteral("Password changed"), QStringLiteral("Your password was changed."));
    log(QStringLiteral("password changed for %1").arg(account.email));
    return success({{"message", "Password changed successfully"}});
}

HttpAnswer DemoBackend::requestAccountDeleteOtp(const HttpRequest& request) {
    Account& account =
        registeredBearerAccount(request, QStringLiteral("Login is required to delete an account"));
    // Kept apart from resetCode, so a password reset code cannot confirm a deletion, nor the other
    // way round.
    account.deleteCode = newCode();
    log(QStringLiteral("account deletion code for %1: %2 (valid for 10 minutes)")
            .arg(account.email, account.deleteCode->digits));
    return success({{"message", "A deletion code has been sent to your email."}});
}

HttpAnswer DemoBackend::confirmAccountDelete(const HttpRequest& request) {
    Account& account =
        registeredBearerAccount(request, QStringLiteral("Login is required to delete an account"));
    const Json body = bodyObject(request);
    if (!codeMatches(account.deleteCode, text(body, "code")))
        throw Refusal{400, QStringLiteral("Invalid or expired code")};
    // Copied because account refers into m_accounts and is gone after erase(), while the log line
    // still needs the email.
    const qint64 id = account.id;
    const QString email = account.email;
    // The session records stay in m_sessions, marked as ended, so late usage reports for them are
    // refused with 409.
    endOpenSessions(id, QStringLiteral("account_deleted"));
    revokeTokens(id);
    m_accounts.erase(id);
    log(QStringLiteral("deleted account %1").arg(email));
    return success({{"message", "Account deleted"}});
}

HttpAnswer DemoBackend::deviceSync(const HttpRequest& request) {
    Account& account = bearerAccount(request);
    const Json body = bodyObject(request);
    // Inserting a device the account already has changes nothing, so a client may repeat this
    // call. The token check matters too: a 401 tells it to sign in again.
    account.devices.insert(text(body, "device_id"));
    return success({{"message", "Device synced"}});
}

HttpAnswer DemoBackend::presence(const HttpRequest& request) {
    Account& account = bearerAccount(request);
    const Json body = bodyObject(request);
    const QString status = text(body, "status");
    if (status != QLatin1String("online") && status != QLatin1String("offline"))
        throw Refusal{400, QStringLiteral("status must be online or offline")};
    // Logged on a change alone, so a client that repeats its status does not fill the log.
    if (account.presence != status)
        log(QStringLiteral("%1 is %2").arg(who(account), status));
    account.presence = status;
    return success({{"message", "Presence updated"}});
}

// Ends this sign-in only: it releases the named device and removes the token used for the call.
// Other tokens of the account stay valid.
HttpAnswer DemoBackend::logout(const HttpRequest& request) {
    Account& account = bearerAccount(request);
    const Json body = bodyObject(request);
    const QString deviceId = text(body, "device_id");
    account.devices.remove(deviceId);
    account.presence = QStringLiteral("offline");
    m_tokens.remove(QString::fromLatin1(request.header("Authorization").mid(7).trimmed()));
    log(QStringLiteral("%1 signed out a device").arg(who(account)));
    return success({{"message", "Device released"}});
}

// --- Plan, catalogue, settings ---

DemoBackend::Session* DemoBackend::openSessionOf(qint64 accountId) {
    // The last open match in map order is returned, or null if there is none. An account can have
    // several open sessions, one for each device.
    Session* latest = nullptr;
    for (auto& [id, session] : m_sessions)
        if (session.accountId == accountId && !session.endedAtMs)
            latest = &session;
    return latest;
}

// Computes what is left of the plan's limits from the account's counters and its open session.
// startSession() uses the same result to decide whether to connect, so the status shown and the
// decision agree.
Json DemoBackend::planStatusJson(const Account& account) {
    const PlanSeed& plan = account.plan;
    std::optional<qint64> remainingMb;
    if (plan.dataLimitMb)
        remainingMb = std::max<qint64>(0, (*plan.dataLimitMb * kMiB - account.dataUsedBytes) / kMiB);
    const bool outOfData = remainingMb && *remainingMb == 0;

    // Without an open session the usage is 0 and the remaining session values equal the full
    // limits.
    const Session* session = openSessionOf(account.id);
    const qint64 sessionUsedMb = session ? session->totalBytes / kMiB : 0;
    std::optional<qint64> sessionRemainingMb;
    if (plan.sessionDataLimitMb)
        sessionRemainingMb = std::max<qint64>(
            0, (*plan.sessionDataLimitMb * kMiB - (session ? session->totalBytes : 0)) / kMiB);
    std::optional<qint64> sessionRemainingMinutes;
    if (plan.sessionLimitMinutes) {
        // Counts whole minutes: after 119,000 ms one minute has passed, so a limit of 60 shows 59.
        const qint64 elapsedMinutes = session ? (m_clock.nowMs() - session->startedAtMs) / 60000 : 0;
        sessionRemainingMinutes = std::max<qint64>(0, *plan.sessionLimitMinutes - elapsedMinutes);
    }

    // can_connect depends on the monthly data alone; the session limits are reported as figures.
    // block_reason is text exactly when can_connect is false, and startSession() relies on that.
    return {
        {"plan_code", toStd(plan.code)},
        {"plan_name", toStd(plan.name)},
        {"can_connect", !outOfData},
        {"block_reason", outOfData ? Json("Monthly data limit reached") : Json(nullptr)},
        {"ads_enabled", plan.adsEnabled},
        {"reward_enabled", false},
        {"reward_data_mb", 0},
        {"reward_minutes", 0},
        {"reward_remaining_today", 0},
        {"data_limit_mb", optionalNumber(plan.dataLimitMb)},
        {"data_used_mb", account.dataUsedBytes / kMiB},
        {"data_remaining_mb", optionalNumber(remainingMb)},
        {"monthly_remaining_mb", optionalNumber(remainingMb)},
        {"session_data_used_mb", sessionUsedMb},
        {"session_data_limit_mb", optionalNumber(plan.sessionDataLimitMb)},
        {"session_data_remaining_mb", optionalNumber(sessionRemainingMb)},
        {"session_limit_minutes", optionalNumber(plan.sessionLimitMinutes)},
        {"session_remaining_minutes", optionalNumber(sessionRemainingMinutes)},
        {"device_limit", plan.deviceLimit},
        {"devices_used", account.devices.size()},
        {"expiry_date", plan.paid ? Json(isoTime(account.expiryMs).substr(0, 10)) : Json(nullptr)},
    };
}

HttpAnswer DemoBackend::planStatus(const HttpRequest& request) {
    return success({{"plan_status", planStatusJson(bearerAccount(request))}});
}

HttpAnswer DemoBackend::catalogue(const HttpRequest&) {
    return success({{"servers", m_catalogue}});
}

// Needs no token, so a client can learn of a forced update or maintenance before signing in.
HttpAnswer DemoBackend::settings(const HttpRequest&) {
    const Json ads = {{"ads_enabled", false},
                      {"admob_enabled", false},
                      {"banner_enabled", false},
                      {"interstitial_enabled", false},
                      {"rewarded_enabled", false}};
    // With forceUpdate on, the minimum version is set to 999999 so that ordinary builds fall below
    // it; otherwise it is 1.
    const Json forceUpdate = {
        {"android_force_update_enabled", m_options.forceUpdate},
        {"android_min_version_code", m_options.forceUpdate ? 999999 : 1},
        {"android_update_title", "Update Available"},
        {"android_update_message",
         "This build is older than the demo service accepts (it was started with --force-update)."},
        {"android_update_url", ""},
        {"android_maintenance_enabled", m_options.maintenance},
        {"android_maintenance_message",
         m_options.maintenance
             ? "The demo service is in maintenance mode (it was started with --maintenance)."
             : ""},
    };
    return success({{"ads", ads}, {"force_update", forceUpdate}});
}

HttpAnswer DemoBackend::generate204(const HttpRequest&) {
    return HttpAnswer{.status = 204, .body = {}, .contentType = {}, .headers = {}};
}

// --- Notifications ---

HttpAnswer DemoBackend::broadcasts(const HttpRequest& request) {
    // A missing user_type counts as free; another unknown value is refused, so a misspelt one does
    // not quietly get the free list.
    const QString userType = request.query.queryItemValue(QStringLiteral("user_type"));
    Audience audience = Audience::Free;
    if (userType == QLatin1String("premium"))
        audience = Audience::Premium;
    else if (!userType.isEmpty() && userType != QLatin1String("free"))
        throw Refusal{400, QStringLiteral("user_type must be free or premium")};
    Json items = Json::array();
    for (const BroadcastSeed& b : broadcastSeed()) {
        if (b.audience != Audience::Everyone && b.audience != audience)
            continue;
        items.push_back({{"id", b.id},
                         {"source", "broadcast"},
                         {"title", toStd(b.title)},
                         {"message", toStd(b.message)},
                         {"created_at", isoTime(m_startedAtMs - b.ageMinutes * 60 * 1000)}});
    }
    return success({{"notifications", items}});
}

HttpAnswer DemoBackend::userNotifications(const HttpRequest& request) {
    const Account& account = bearerAccount(request);
    Json items = Json::array();
    // Walks from the back because new entries are appended, which puts the latest first.
    for (auto it = account.notifications.crbegin(); it != account.notifications.crend(); ++it)
        items.push_back({{"id", it->id},
                         {"source", "user"},
                         {"title", toStd(it->title)},
                         {"message", toStd(it->message)},
                         {"created_at", isoTime(it->createdAtMs)},
                         {"is_read", it->read}});
    return success({{"notifications", items}});
}

HttpAnswer DemoBackend::unreadCount(const HttpRequest& request) {
    const Account& account = bearerAccount(request);
    const auto unread = std::count_if(account.notifications.cbegin(), account.notifications.cend(),
                                      [](const UserNotification& n) { return !n.read; });
    return success({{"unread_count", qint64(unread)}});
}

// Searches the caller's own list alone, so the id of another account's notification gives 404.
// Marking one twice succeeds both times.
HttpAnswer DemoBackend::markRead(const HttpRequest& request, qint64 notificationId) {
    Account& account = bearerAccount(request);
    for (UserNotification& n : account.notifications) {
        if (n.id == notificationId) {
            n.read = true;
            return success({{"message", "Notification marked as read"}});
        }
    }
    throw Refusal{404, QStringLiteral("Notification not found")};
}

// --- Sessions ---

void DemoBackend::endOpenSessions(qint64 accountId, const QString& reason, const QString& deviceId) {
    // Closes the account's open sessions, limited to one device when deviceId is not empty.
    // Sessions already ended are skipped, so they keep their first end time and reason.
    for (auto& [id, session] : m_sessions) {
        if (session.accountId != accountId || session.endedAtMs)
            continue;
        if (!deviceId.isEmpty() && session.deviceId != deviceId)
            continue;
        session.endedAtMs = m_clock.nowMs();
        session.endReason = reason;
        log(QStringLiteral("session %1 ended: %2, %3 bytes")
                .arg(QString::number(id), reason, QString::number(session.totalBytes)));
    }
}

// Unlike the /user calls, this one identifies the caller from the body, by token or guest id. The
// checks run from caller to server to plan, and the device's old session is replaced only after
// they pass, so a refused start leaves it running.
HttpAnswer DemoBackend::startSession(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const QString token = text(body, "token", false);
    const QString guestId = text(body, "guest_id", false);
    const QString deviceId = text(body, "device_id");
    const qint64 serverId = integer(body, "server_id");
    const QString vpnType = text(body, "vpn_type");
    const qint64 port = integer(body, "port");

    Account* account = nullptr;
    // A token takes precedence: if one is sent and is invalid, the call fails even when a guest_id
    // is present.
    if (!token.isEmpty()) {
        const auto found = m_tokens.constFind(token);
        if (found == m_tokens.cend() || !m_accounts.count(found.value()))
            throw Refusal{401, kExpiredToken};
        account = &m_accounts.at(found.value());
    } else if (!guestId.trimmed().isEmpty()) {
        for (auto& [id, candidate] : m_accounts)
            if (candidate.guest && candidate.guestId == guestId.trimmed())
                account = &candidate;
        if (!account)
            throw Refusal{401, QStringLiteral("Unknown guest")};
    } else {
        throw Refusal{401, QStringLiteral("token or guest_id is required")};
    }

    const auto server = std::find_if(m_catalogue.begin(), m_catalogue.end(),
                                     [serverId](const Json& s) { return s.at("id") == serverId; });
    if (server == m_catalogue.end())
        throw Refusal{404, QStringLiteral("Server not found")};
    // The server exists but is not in service, hence 409 and not 404.
    if (server->at("status") != "ACTIVE")
        throw Refusal{409, QStringLiteral("Server is not available right now")};
    if (!account->plan.paid)
        throw Refusal{403, QStringLiteral("VPN sessions are available on paid plans only")};
    // Evaluated before the new session exists, so it answers whether the account may connect at
    // this moment.
    const Json plan = planStatusJson(*account);
    if (!plan.at("can_connect").get<bool>())
        throw Refusal{403, jsonText(plan.at("block_reason"))};

    // One open session per device: a new connection replaces one that was never ended.
    endOpenSessions(account->id, QStringLiteral("replaced"), deviceId);
    Session session;
    session.id = m_nextSessionId++;
    session.accountId = account->id;
    session.serverId = serverId;
    session.deviceId = deviceId;
    session.vpnType = vpnType;
    session.port = port;
    session.startedAtMs = m_clock.nowMs();
    // Stores a copy; the local one still serves the log line and the answer. endedAtMs is left
    // unset, which marks the session as open.
    m_sessions[session.id] = session;
    log(QStringLiteral("session %1 started: %2 on %3 (%4:%5)")
            .arg(QString::number(session.id), who(*account), jsonText(server->at("server_name")), vpnType,
                 QString::number(port)));
    return success({{"message", "Session started"}, {"session_id", session.id}});
}

// Adds a report to both the session's and the account's totals. Two reports of 1,048,576 bytes
// bring total_bytes to 2,097,152, with delta_mb at 1.0 in both answers. A report sent twice is
// counted twice, since nothing identifies it.
HttpAnswer DemoBackend::sessionUsage(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const qint64 sessionId = integer(body, "session_id");
    const qint64 delta = integer(body, "delta_bytes");
    if (delta < 0)
        throw Refusal{400, QStringLiteral("delta_bytes must not be negative")};
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
        throw Refusal{404, QStringLiteral("Session not found")};
    Session& session = found->second;
    // Ended sessions accept no more usage, so a client has to send its final report before it ends
    // the session.
    if (session.endedAtMs)
        throw Refusal{409, QStringLiteral("Session has ended")};
    // These are running values that replace the earlier ones, whereas delta_bytes is added up. A
    // report without the field keeps the last value.
    session.bytesRx = integer(body, "bytes_rx", session.bytesRx);
    session.bytesTx = integer(body, "bytes_tx", session.bytesTx);
    // The closing report carries a duration of 0; keep the longest seen.
    session.durationSeconds = std::max(session.durationSeconds, integer(body, "duration_seconds", 0));
    // Comes after the last field has been read, so a report refused for a malformed field does not
    // add to the totals.
    session.totalBytes += delta;
    // Stays 0 in the answer if the account no longer exists; the session's own total is still
    // updated.
    qint64 accountUsed = 0;
    if (auto account = m_accounts.find(session.accountId); account != m_accounts.end()) {
        account->second.dataUsedBytes += delta;
        accountUsed = account->second.dataUsedBytes;
    }
    return success({{"message", "Usage recorded"},
                    {"session_id", session.id},
                    {"delta_bytes", delta},
                    {"delta_mb", megabytes(delta)},
                    {"total_bytes", session.totalBytes},
                    {"data_used_bytes", accountUsed},
                    {"data_used_mb", megabytes(accountUsed)}});
}

HttpAnswer DemoBackend::endSession(const HttpRequest& request) {
    const Json body = bodyObject(request);
    const qint64 sessionId = integer(body, "session_id");
    const QString reason = text(body, "disconnect_reason", false);
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
        throw Refusal{404, QStringLiteral("Session not found")};
    Session& session = found->second;
    // An end repeated after a lost answer succeeds again.
    if (session.endedAtMs)
        return success({{"message", "Session already ended"}});
    // Set once: a repeated call returns above, so the first end time and reason are kept.
    session.endedAtMs = m_clock.nowMs();
    // disconnect_reason is optional, and a missing or empty one is recorded as "unknown" so that
    // the log line has a reason to show.
    session.endReason = reason.isEmpty() ? QStringLiteral("unknown") : reason;
    log(QStringLiteral("session %1 ended: %2, %3 bytes")
            .arg(QString::number(session.id), session.endReason, QString::number(session.totalBytes)));
    return success({{"message", "Session ended"}});
}

} // namespace morvane::demo
