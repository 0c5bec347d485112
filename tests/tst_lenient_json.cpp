/*
 * Table-driven Qt tests that pin down how loosely typed JSON values become integers, booleans,
 * text and objects, and how long a timed cache entry counts as fresh. Qt Test runs each slot whose
 * name ends in _data first, then calls the matching slot once per row, where QFETCH reads the
 * columns by name. Each row carries JSON source text that valueOf turns into a Json before the
 * lenient functions see it. The last two slots have no table and check key precedence and cache
 * ageing directly.
 */
#include "models/lenient_json.h"
#include "services/timed_cache.h"

#include <QTest>
#include <limits>

using namespace morvane;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// "" stands for a key that is absent.
Json valueOf(const QString& jsonText) {
    return jsonText.isEmpty() ? Json() : parseJson(jsonText);
}

} // namespace

// addColumn and QFETCH move values through QVariant, so these types must be registered as
// metatypes. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class LenientJsonTest : public QObject {
    Q_OBJECT

private slots:
    void integers_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("withFallback"); // fallback 7
        QTest::addColumn<std::optional<qint64>>("optional");
        const std::optional<qint64> none;
        QTest::newRow("absent") << "" << qint64(7) << none;
        QTest::newRow("null") << "null" << qint64(7) << none;
        QTest::newRow("integer") << "-12" << qint64(-12) << std::optional<qint64>(-12);
        // Truncation drops the fraction, so 12.9 gives 12 and the next row's -12.9 gives -12,
        // where rounding down would give -13.
        QTest::newRow("fraction truncates toward zero") << "12.9" << qint64(12) << std::optional<qint64>(12);
        QTest::newRow("negative fraction") << "-12.9" << qint64(-12) << std::optional<qint64>(-12);
        QTest::newRow("exponent") << "1e3" << qint64(1000) << std::optional<qint64>(1000);
        // 1e300 does not fit in qint64, and casting such a double is undefined in C++, so the
        // conversion has to clamp to the nearest limit.
        QTest::newRow("huge number saturates") << "1e300" << kMax << std::optional<qint64>(kMax);
        QTest::newRow("huge negative saturates") << "-1e300" << kMin << std::optional<qint64>(kMin);
        // This is 2^64 - 1. It fits an unsigned 64-bit integer, and a plain cast to signed would
        // turn it into -1 instead of kMax.
        QTest::newRow("beyond signed range") << "18446744073709551615" << kMax << std::optional<qint64>(kMax);
        // This is 2^53 + 1, the first positive integer a double cannot hold. A conversion that
        // went through double would return 9007199254740992.
        QTest::newRow("exact big integer")
            << "9007199254740993" << qint64(9007199254740993) << std::optional<qint64>(9007199254740993);
        QTest::newRow("decimal text") << R"("12")" << qint64(12) << std::optional<qint64>(12);
        QTest::newRow("signed text") << R"("-4")" << qint64(-4) << std::optional<qint64>(-4);
        // Text is stricter than a number: 12.9 as a number truncates, but "12.5" as text is
        // refused whole and yields the fallback, not 12.
        QTest::newRow("fraction text") << R"("12.5")" << qint64(7) << none;
        QTest::newRow("hex text") << R"("0x10")" << qint64(7) << none;
        QTest::newRow("word") << R"("abc")" << qint64(7) << none;
        QTest::newRow("empty text") << R"("")" << qint64(7) << none;
        QTest::newRow("boolean") << "true" << qint64(7) << none;
        QTest::newRow("array") << "[1]" << qint64(7) << none;
        QTest::newRow("object") << R"({"a":1})" << qint64(7) << none;
    }
    void integers() {
        QFETCH(QString, json);
        QFETCH(qint64, withFallback);
        QFETCH(std::optional<qint64>, optional);
        // Both forms must agree on which inputs are usable: where toInt gives the fallback 7,
        // toOptionalInt gives no value.
        QCOMPARE(lenient::toInt(valueOf(json), 7), withFallback);
        QCOMPARE(lenient::toOptionalInt(valueOf(json)), optional);
    }

    // The two boolean forms differ on numbers other than 0/1 and on unknown texts.
    void booleans_data() {
        QTest::addColumn<QString>("json");
        // The two plan columns hold toBool results and the two settings columns toSettingsBool
        // results. Running each with both fallbacks shows whether a result came from the value or
        // from the fallback: equal columns mean the value decided.
        QTest::addColumn<bool>("planFallbackFalse");
        QTest::addColumn<bool>("planFallbackTrue");
        QTest::addColumn<bool>("settingsFallbackFalse");
        QTest::addColumn<bool>("settingsFallbackTrue");
        QTest::newRow("absent") << "" << false << true << false << true;
        QTest::newRow("null") << "null" << false << true << false << true;
        QTest::newRow("true") << "true" << true << true << true << true;
        QTest::newRow("false") << "false" << false << false << false << false;
        QTest::newRow("1") << "1" << true << true << true << true;
        QTest::newRow("0") << "0" << false << false << false << false;
        // toBool takes a nonzero number as true, while toSettingsBool accepts only the integer 1,
        // so 2, -1 and even 1.0 read as false there.
        QTest::newRow("2") << "2" << true << true << false << false;
        QTest::newRow("-1") << "-1" << true << true << false << false;
        QTest::newRow("1.0") << "1.0" << true << true << false << false;
        QTest::newRow("0.0") << "0.0" << false << false << false << false;
        QTest::newRow("text TRUE") << R"("TRUE")" << true << true << true << true;
        QTest::newRow("text 1") << R"("1")" << true << true << true << true;
        QTest::newRow("text FALSE") << R"("FALSE")" << false << false << false << false;
        QTest::newRow("text 0") << R"("0")" << false << false << false << false;
        // toBool treats unknown text as no answer and returns the fallback. toSettingsBool returns
        // false even with fallback true, since it keeps the fallback for absent and null values.
        QTest::newRow("text yes") << R"("yes")" << false << true << false << false;
        QTest::newRow("text no") << R"("no")" << false << true << false << false;
        QTest::newRow("text 1.0") << R"("1.0")" << false << true << false << false;
        QTest::newRow("array") << "[true]" << false << true << false << false;
        QTest::newRow("object") << "{}" << false << true << false << false;
    }
    void booleans() {
        QFETCH(QString, json);
        QFETCH(bool, planFallbackFalse);
        QFETCH(bool, planFallbackTrue);
        QFETCH(bool, settingsFallbackFalse);
        QFETCH(bool, settingsFallbackTrue);
        const Json value = valueOf(json);
        QCOMPARE(lenient::toBool(value, false), planFallbackFalse);
        QCOMPARE(lenient::toBool(value, true), planFallbackTrue);
        QCOMPARE(lenient::toSettingsBool(value, false), settingsFallbackFalse);
        QCOMPARE(lenient::toSettingsBool(value, true), settingsFallbackTrue);
    }

    void texts_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("absent") << "" << std::optional<QString>();
        QTest::newRow("null") << "null" << std::optional<QString>();
        QTest::newRow("text untrimmed") << R"(" a ")" << std::optional<QString>(" a ");
        QTest::newRow("integer") << "5" << std::optional<QString>("5");
        // The fraction must survive as "80.0", so the number cannot be shortened to "80" on its
        // way to text.
        QTest::newRow("fraction") << "80.0" << std::optional<QString>("80.0");
        QTest::newRow("boolean") << "false" << std::optional<QString>("false");
        QTest::newRow("array") << R"([1,"x"])" << std::optional<QString>(R"([1,"x"])");
    }
    void texts() {
        QFETCH(QString, json);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(lenient::toText(valueOf(json)), text);
        QCOMPARE(lenient::toText(valueOf(json), QStringLiteral("fallback")),
                 text.value_or(QStringLiteral("fallback")));
    }

    void objectReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("object"); // compact JSON, "" for absent
        // Key b stays ahead of a in the expected text, so this row also fails if reading or
        // dumping sorts the keys.
        QTest::newRow("object") << R"({"b":1,"a":2})"
                                << R"({"b":1,"a":2})";
        // The JSON value here is a string whose content is itself JSON with spaces around it, so
        // toMap has to parse a second time.
        QTest::newRow("text holding an object") << "\" {\\\"a\\\":[1]} \""
                                                << R"({"a":[1]})";
        QTest::newRow("text holding an array") << R"("[1]")"
                                               << "";
        QTest::newRow("text not JSON") << "\"{oops\""
                                       << "";
        QTest::newRow("truncated text") << "\"{\\\"a\\\":\""
                                        << "";
        QTest::newRow("blank text") << R"("  ")"
                                    << "";
        QTest::newRow("number") << "5"
                                << "";
        // An array is not unwrapped, even when its single element is an object.
        QTest::newRow("array") << R"([{"a":1}])"
                               << "";
        QTest::newRow("absent") << ""
                                << "";
        // Nesting deeper than the reader accepts is refused, not walked.
        QTest::newRow("text nested too deep")
            << QStringLiteral("\"%1\"").arg(QString(5000, QLatin1Char('['))) << "";
    }
    void objectReading() {
        QFETCH(QString, json);
        QFETCH(QString, object);
        const std::optional<Json> map = lenient::toMap(valueOf(json));
        // A refused value becomes a null QString, which Qt compares equal to an empty one.
        QCOMPARE(map ? dumpJson(*map) : QString(), object);
    }

    void firstPresentSkipsNull() {
        const Json json = {{"publicKey", nullptr}, {"public_key", "k2"}};
        QCOMPARE(jsonText(lenient::firstPresent(json, "publicKey", "public_key")), QStringLiteral("k2"));
        const Json both = {{"publicKey", "k1"}, {"public_key", "k2"}};
        QCOMPARE(jsonText(lenient::firstPresent(both, "publicKey", "public_key")), QStringLiteral("k1"));
    }

    void timedCacheWindow() {
        TimedCache<int> cache(std::chrono::milliseconds(60'000));
        QVERIFY(!cache.fresh(1000));
        cache.store(5, 1000);
        // Stored at 1000 with a 60,000 ms window, the entry is fresh at 60,999 and stale at
        // 61,000: the end of the window is excluded.
        QCOMPARE(*cache.fresh(1000 + 59'999), 5);
        QVERIFY(!cache.fresh(1000 + 60'000));
        // A wall clock set back must not keep an entry fresh until it catches up.
        QVERIFY(!cache.fresh(999));
        // value() ignores age, and the failed fresh() calls above must not have dropped the entry.
        // Only clear() empties it here.
        QCOMPARE(cache.value(), std::optional<int>(5));
        cache.clear();
        QVERIFY(!cache.value());
    }
};

QTEST_GUILESS_MAIN(LenientJsonTest)
#include "tst_lenient_json.moc"
