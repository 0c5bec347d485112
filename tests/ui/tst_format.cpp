// The texts the screens make of times, amounts and dates. The rules differ on purpose from screen to
// screen (1024 MB is "1 GB" on the home tab and "1.0 GB" on the profile), so each is named for its
// screen.
#include "ui/format.h"

#include <QTest>
#include <QTimeZone>

using namespace morvane;

namespace {
// Yangon is 6:30 ahead of UTC all year: a fixed zone of that offset, which every platform has.
QTimeZone yangonZone() {
    // The constructor takes seconds east of UTC: 6 * 3600 + 1800 = 23400. The half hour matters in
    // the rows below, where a UTC evening has to land on the next local day.
    return QTimeZone(6 * 3600 + 1800);
}
} // namespace

// Each check is a pair of slots: the `_data` one fills a table, and Qt Test runs the other once
// per row. QFETCH finds a column by its name and type, so a change to an addColumn line has to be
// made in the matching QFETCH too.
class FormatTest : public QObject {
    Q_OBJECT

private slots:
    // Minutes and seconds are padded to two digits and the hours are not. The hour part appears
    // from 3600 s on, so the rows sit on both sides of that step.
    void connectedTime_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // A negative time is shown as zero, without a sign.
        QTest::newRow("negative") << qint64(-5) << "00:00";
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a minute") << qint64(59) << "00:59";
        QTest::newRow("last before an hour") << qint64(3599) << "59:59";
        QTest::newRow("one hour") << qint64(3600) << "1:00:00";
        // 36061 s is 10 h, 1 min and 1 s; single digits after the hour keep their zero.
        QTest::newRow("ten hours and 61 s") << qint64(10 * 3600 + 61) << "10:01:01";
    }
    void connectedTime() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(format::connectedTime(seconds), text);
    }

    // From 1024 MB on the unit is GB, and the decimal is left out just for exact multiples of
    // 1024.
    void homeMegabytes_data() {
        QTest::addColumn<qint64>("mb");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 MB";
        QTest::newRow("1023") << qint64(1023) << "1023 MB";
        QTest::newRow("1024") << qint64(1024) << "1 GB";
        // 1025 / 1024 is about 1.001, which rounds to 1.0; the decimal stays because the amount is
        // not a whole number of GB.
        QTest::newRow("1025") << qint64(1025) << "1.0 GB";
        QTest::newRow("1536") << qint64(1536) << "1.5 GB";
        QTest::newRow("2048") << qint64(2048) << "2 GB";
    }
    void homeMegabytes() {
        QFETCH(qint64, mb);
        QFETCH(QString, text);
        QCOMPARE(format::homeMegabytes(mb), text);
    }

    // The lookup ignores case and outer spaces, and takes more than one spelling of a country. A
    // country without a flag gives an empty text, as an empty name does.
    void flagAsset_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("flag"); // "" for the globe
        QTest::newRow("South Korea") << "South Korea"
                                     << "kr";
        QTest::newRow("Russia") << "Russia"
                                << "";
        QTest::newRow("USA (West)") << "USA (West)"
                                    << "us";
        QTest::newRow("United States") << "United States"
                                       << "us";
        QTest::newRow("padded upper case") << "  SINGAPORE "
                                           << "sg";
        QTest::newRow("Japan") << "Japan"
                               << "jp";
        QTest::newRow("Thailand") << "Thailand"
                                  << "th";
        QTest::newRow("Myanmar") << "Myanmar"
                                 << "mm";
        QTest::newRow("empty") << ""
                               << "";
    }
    void flagAsset() {
        QFETCH(QString, country);
        QFETCH(QString, flag);
        const QString asset = format::flagAsset(country);
        // QString compares null and empty as equal, so this holds for either kind of empty result.
        QCOMPARE(asset,
                 flag.isEmpty() ? QString() : QStringLiteral("qrc:/Morvane/assets/flags/%1.svg").arg(flag));
        // mid(3) cuts "qrc" off the URL, since QFile wants a resource path that starts with ":/".
        // A flag that is named correctly but not bundled fails here.
        if (!asset.isEmpty())
            QVERIFY2(QFile::exists(asset.mid(3)), qPrintable(asset)); // bundled: ":/Morvane/..."
    }

    void profileDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << "" << false << "Not active";
        QTest::newRow("blank") << "  " << true << "Not active";
        QTest::newRow("date") << "2025-03-07" << true << "2025-03-07";
        QTest::newRow("no zone: a local time") << "2025-03-07T23:30:00" << true << "2025-03-07";
        // 23:30 UTC plus 6:30 is 06:00 on the 8th in Yangon.
        QTest::newRow("UTC, the next local day") << "2025-03-07T23:30:00Z" << true << "2025-03-08";
        // 01:00 at +09:00 is 16:00 UTC on the 6th, which is 22:30 that same day in Yangon.
        QTest::newRow("offset") << "2025-03-07T01:00:00+09:00" << true << "2025-03-06";
        // ISO dates need two digits for the month and the day, so this does not parse and comes
        // back as it was given.
        QTest::newRow("not ISO, unchanged") << "2025-3-7" << true << "2025-3-7";
        QTest::newRow("words, unchanged") << "soon" << true << "soon";
    }
    void profileDate() {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        QCOMPARE(format::profileDate(present ? std::optional(text) : std::nullopt, yangonZone()), expected);
    }

    // The expected texts fit whole days counted from the local midnight that began the day of
    // `now`, cut towards zero. Counting from `now` itself would give other results for several
    // rows.
    void daysRemaining_data() {
        QTest::addColumn<QTimeZone>("tz");
        QTest::addColumn<QString>("now"); // local time in `zone`
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        const QTimeZone yangon = yangonZone();
        const QString now = QStringLiteral("2025-03-07T15:00:00");
        QTest::newRow("earlier today") << yangon << now << "2025-03-07T09:00:00" << true << "Expires today";
        QTest::newRow("yesterday 18:00: -6 h truncates to 0")
            << yangon << now << "2025-03-06T18:00:00" << true << "Expires today";
        // Exactly 24 h before today's midnight is -1 day, the first value that counts as expired.
        QTest::newRow("yesterday 00:00") << yangon << now << "2025-03-06T00:00:00" << true << "Expired";
        QTest::newRow("two days before midnight")
            << yangon << now << "2025-03-05T00:00:00" << true << "Expired";
        // Only 9 h after `now`, but 24 h after today's midnight, so it is a full day.
        QTest::newRow("tomorrow 00:00")
            << yangon << now << "2025-03-08T00:00:00" << true << "1 day remaining";
        // 3.5 days from midnight are cut to 3; from 15:00 it would be under 3 days.
        QTest::newRow("3.5 days") << yangon << now << "2025-03-10T12:00:00" << true << "3 days remaining";
        // 20:00 UTC is 02:30 on the 8th in Yangon, 26.5 h after the local midnight.
        QTest::newRow("UTC moment, local next day")
            << yangon << now << "2025-03-07T20:00:00Z" << true << "1 day remaining";
        QTest::newRow("date only") << yangon << now << "2025-04-06" << true << "30 days remaining";
        QTest::newRow("not a date") << yangon << now << "next month" << true << "Unknown";
        QTest::newRow("blank") << yangon << now << " " << true << "No expiry";
        QTest::newRow("absent") << yangon << now << "" << false << "No expiry";
        // The clocks go forward that night: 23 hours to the next midnight are still one day.
        QTest::newRow("day of a clock change") << QTimeZone("Europe/Berlin")
                                               << "2025-03-30T12:00:00"
                                               << "2025-03-31T00:00:00" << true << "1 day remaining";
    }
    void daysRemaining() {
        QFETCH(QTimeZone, tz);
        QFETCH(QString, now);
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        // A named zone is invalid on a system without its time zone data; stop here instead of
        // comparing nonsense.
        QVERIFY(tz.isValid());
        // The parsed text is in the machine's own zone, so only its date and time are taken and
        // placed in `tz`.
        const QDateTime moment(QDateTime::fromString(now, Qt::ISODate).date(),
                               QDateTime::fromString(now, Qt::ISODate).time(), tz);
        QCOMPARE(format::daysRemaining(present ? std::optional(text) : std::nullopt, moment.toUTC(), tz),
                 expected);
    }

    // Below 10 GB there is one decimal, from 10 GB on none. A missing value means no limit, while
    // a present 0 is a real amount.
    void profileMegabytes_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << qint64(0) << false << "Unlimited";
        QTest::newRow("0") << qint64(0) << true << "0 MB";
        QTest::newRow("1023") << qint64(1023) << true << "1023 MB";
        QTest::newRow("1024") << qint64(1024) << true << "1.0 GB";
        QTest::newRow("1536") << qint64(1536) << true << "1.5 GB";
        QTest::newRow("10240") << qint64(10240) << true << "10 GB";
        // 15872 / 1024 is 15.5, rounded up to 16.
        QTest::newRow("15872") << qint64(15872) << true << "16 GB";
    }
    void profileMegabytes() {
        QFETCH(qint64, value);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        QCOMPARE(format::profileMegabytes(present ? std::optional(value) : std::nullopt), expected);
    }

    // This function is given no zone, so the rows hold no UTC or offset times, whose date would
    // depend on the machine running the test.
    void premiumExpiry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("absent") << "" << false << "Not active";
        QTest::newRow("blank") << "   " << true << "Not active";
        QTest::newRow("date") << "2026-01-05" << true << "2026-01-05";
        QTest::newRow("local date-time") << "2026-01-05T23:30:00" << true << "2026-01-05";
        QTest::newRow("not a date, unchanged") << "next month" << true << "next month";
    }
    void premiumExpiry() {
        QFETCH(QString, text);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        QCOMPARE(format::premiumExpiry(present ? std::optional<QString>(text) : std::nullopt),
                 expected);
    }
};

QTEST_GUILESS_MAIN(FormatTest)
#include "tst_format.moc"
