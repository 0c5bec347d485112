#include "services/api_client.h"

#include "core/error.h"
#include "core/plain_text.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

namespace morvane {

namespace {

// `application/json; charset="utf-8"` yields the name utf-8 without its quotes. A charset the
// decoder does not know is passed over, which leaves UTF-8.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
    // JSON is UTF-8 by its standard; a charset that the header names is still honoured.
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.toLower().startsWith("charset=")) {
            QByteArray name = item.mid(8).trimmed();
            if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(bytes);
        }
    }
    return QString::fromUtf8(bytes);
}

QString sizeText(qint64 bytes) {
    if (bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
    return QString::number(bytes / 1024) + QStringLiteral(" KiB");
}

// 3000 ms reads "3 s", 1500 ms reads "1500 ms".
QString secondsText(milliseconds timeout) {
    if (timeout.count() % 1000 == 0)
        return QString::number(timeout.count() / 1000) + QStringLiteral(" s");
    return QString::number(timeout.count()) + QStringLiteral(" ms");
}

} // namespace

ApiClient::ApiClient(QString baseUrl, Clock& clock) : m_baseUrl(std::move(baseUrl)), m_clock(clock) {
    // Paths are appended as they are, so a slash kept here would be doubled before a path that
    // starts with one.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    // A bearer token must never follow a redirect to another origin.
    m_network.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

QUrl ApiClient::url(const QString& path, const QUrlQuery& query) const {
    QUrl url(m_baseUrl + path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
    const QUrl target =
        request.absoluteUrl.isValid() ? request.absoluteUrl : url(request.path, request.query);
    QNetworkRequest nr(target);
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followRedirects
                                                                  ? QNetworkRequest::SameOriginRedirectPolicy
                                                                  : QNetworkRequest::ManualRedirectPolicy);
    const bool json = request.headers == HeaderForm::Json || request.headers == HeaderForm::JsonBearer;
    const bool bearer =
        request.headers == HeaderForm::JsonBearer || request.headers == HeaderForm::BearerOnly;
    if (json)
        nr.setRawHeader("Content-Type", "application/json");
    if (bearer && !request.bearerToken.isEmpty())
        nr.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());

    const QByteArray payload = request.body ? QByteArray::fromStdString(request.body->dump()) : QByteArray();
    if (m_sendObserver)
        m_sendObserver(request);
    QPointer<QNetworkReply> reply = m_network.sendCustomRequest(nr, request.method, payload);

    bool timedOut = false;
    auto deadline = m_clock.singleShot(request.timeout, [reply, &timedOut] {
        timedOut = true;
        if (reply)
            reply->abort();
    });
    // Abandoned as soon as it is known to be too long: from its Content-Length, or while it comes.
    bool tooLarge = false;
    const qint64 maxBytes = request.maxBodyBytes;
    const auto checkSize = [reply, maxBytes, &tooLarge](qint64 received) {
        if (!reply || tooLarge)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (received > maxBytes || (length.isValid() && length.toLongLong() > maxBytes)) {
            tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(),
                     [checkSize] { checkSize(0); });
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [checkSize](qint64 received, qint64) { checkSize(received); });
    ++m_inFlight;
    co_await qCoro(reply.data()).waitForFinished();
    --m_inFlight;
    deadline.reset();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(
        reply.data(), [](QNetworkReply* r) { r->deleteLater(); });

    if (timedOut)
        throw Error(QStringLiteral("TimeoutException after %1: no answer from %2")
                        .arg(secondsText(request.timeout), target.toString(QUrl::RemoveQuery)));
    if (tooLarge)
        throw Error(QStringLiteral("The answer from %1 is larger than %2: not read")
                        .arg(target.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), sizeText(maxBytes)));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Error(reply->errorString());

    ApiResponse response;
    response.status = status.toInt();
    response.body = decodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
    co_return response;
}

Json ApiClient::decodeStrict(const QString& body) {
    Json decoded = parseJson(body);
    if (!decoded.is_object())
        throw Error(QStringLiteral("TypeError: expected a JSON object but got ") + jsonTypeName(decoded));
    return decoded;
}

// Forgives only the wrong JSON type: an exception from parseJson still reaches the caller.
Json ApiClient::decodeObjectOrEmpty(const QString& body) {
    Json decoded = parseJson(body);
    return decoded.is_object() ? decoded : Json::object();
}

// Here a parse error gives an empty object too, so callers need no handler.
Json ApiClient::decodeApiObject(const QString& body) noexcept {
    try {
        Json decoded = parseJson(body);
        return decoded.is_object() ? decoded : Json::object();
    } catch (...) {
        return Json::object();
    }
}

bool ApiClient::isSuccess(const Json& object) {
    const Json& success = member(object, "success");
    // Only the boolean true counts, not the text "true" or the number 1.
    return success.is_boolean() && success.get<bool>();
}

std::optional<QString> ApiClient::message(const Json& object) {
    const Json& value = member(object, "message");
    if (value.is_null())
        return std::nullopt;
    return plain::capped(jsonText(value), plain::kMaxMessageLength);
}

QString ApiClient::failureText(const Json& object, const QString& defaultText) {
    // A blank message says nothing: the user gets the operation's own text instead.
    const std::optional<QString> text = message(object);
    return text && !text->trimmed().isEmpty() ? *text : defaultText;
}

} // namespace morvane
