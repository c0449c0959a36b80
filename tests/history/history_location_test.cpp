// SPDX-License-Identifier: BSD-3-Clause
// Database URLs, times and the comparison with the baseline: no database needed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "history/database_location.h"
#include "history/history_rows.h"
#include "history/iso_time.h"

namespace snr::history {
namespace {

TEST(DatabaseUrl, ReadsPostgresUrisAsLibpqDoes)
{
    struct Case {
        std::string url, user, password, host, port, dbname, shown;
    };
    const Case cases[] = {
        {"postgresql://qa@db.example:5433/history", "qa", "", "db.example", "5433", "history",
         "postgresql://qa@db.example:5433/history"},
        {"postgres://qa:s%40cret:x@db/history", "qa", "s@cret:x", "db", "", "history", "postgresql://qa@db/history"},
        {"postgresql:///history?host=/run/postgresql", "", "", "/run/postgresql", "", "history",
         "postgresql:///history?host=/run/postgresql"},
        {"postgresql://%2Fvar%2Frun%2Fpostgresql:5432/qa%20db", "", "", "/var/run/postgresql", "5432", "qa db",
         "postgresql:///qa db?host=/var/run/postgresql&port=5432"},
        {"postgresql://[::1]:6000/h?user=other&password=pw", "other", "pw", "::1", "6000", "h",
         "postgresql://other@::1:6000/h"},
        {"postgresql://a:1,b:2/h", "", "", "a,b", "1,2", "h", "postgresql://a,b/h?port=1,2"},
        {"postgresql://", "", "", "", "", "", "postgresql:///"},
    };
    for (const Case& c : cases) {
        const DatabaseLocation location = parse_database_url(c.url);
        EXPECT_EQ(location.kind, DatabaseLocation::Kind::Postgres) << c.url;
        EXPECT_EQ(location.user, c.user) << c.url;
        EXPECT_EQ(location.password, c.password) << c.url;
        EXPECT_EQ(location.host, c.host) << c.url;
        EXPECT_EQ(location.port, c.port) << c.url;
        EXPECT_EQ(location.dbname, c.dbname) << c.url;
        EXPECT_EQ(location.shown, c.shown) << c.url;
    }
    const DatabaseLocation options = parse_database_url("postgresql://db/h?sslmode=require&connect_timeout=3");
    EXPECT_EQ(options.options,
              (std::vector<std::pair<std::string, std::string>>{{"sslmode", "require"}, {"connect_timeout", "3"}}));
}

TEST(DatabaseUrl, ReadsSqliteFilesAndRefusesTheRest)
{
    EXPECT_EQ(parse_database_url("sqlite:/var/qa/h.sqlite").path, "/var/qa/h.sqlite");
    EXPECT_EQ(parse_database_url("sqlite:///var/qa/../h.sqlite").shown, "sqlite:/var/h.sqlite");
    const DatabaseLocation relative = parse_database_url("sqlite:h.sqlite");
    EXPECT_EQ(relative.path.front(), '/');
    EXPECT_EQ(relative.path.substr(relative.path.size() - 9), "/h.sqlite");

    for (const char* wrong : {"", "/var/qa/h.sqlite", "mysql://db/h", "sqlite:", "sqlite://host/h.sqlite",
                              "postgresql://db:99999/h", "postgresql://db:5x/h", "postgresql://db/h%2",
                              "postgresql://[::1/h", "postgresql://db/h?novalue", "postgresql://db/h?Bad=1"}) {
        EXPECT_THROW(parse_database_url(wrong), LocationError) << wrong;
    }
    try {
        parse_database_url("postgresql://db:0/h");
    } catch (const LocationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "database URL 'postgresql://db:0/h': the port '0' is no number from 1 to 65535 (sqlite:PATH or "
                  "postgresql://[USER[:PASSWORD]@][HOST][:PORT][/DBNAME][?NAME=VALUE&...])");
    }
}

// Whatever is wrong with a URL, its message never holds a password or a secret parameter.
TEST(DatabaseUrl, MasksSecretsInEveryMessageAndInWhatItShows)
{
    for (const char* wrong :
         {"postgresql://qa:Hunter2pw@localhost:54x2/snr", "postgresql://qa:Hunter2pw@db/snr%zz",
          "postgresql://qa:Hunter2pw@db/snr?no-such=1", "mysql://qa:Hunter2pw@db/snr", "qa:Hunter2pw@db/snr",
          "postgresql://db/snr?password=Hunter2pw&port=x", "postgresql://db/snr?sslpassword=Hunter2pw&Bad=1",
          "postgresql://db/snr?pass%77ord=Hunter2pw&%", "postgresql://db/snr?PASSWORD=Hunter2pw",
          "host=db password=Hunter2pw", "postgresql://qa:Hunter2pw@[::1/snr"}) {
        try {
            parse_database_url(wrong);
            ADD_FAILURE() << wrong;
        } catch (const LocationError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find("Hunter2pw"), std::string::npos) << message;
            EXPECT_NE(message.find("***"), std::string::npos) << message;
        }
    }
    EXPECT_EQ(masked_url("postgresql://qa:pw@db:5432/snr?sslpassword=s&sslmode=require"),
              "postgresql://qa:***@db:5432/snr?sslpassword=***&sslmode=require");
    EXPECT_EQ(masked_url("sqlite:/data/a:b@c/h.sqlite"), "sqlite:/data/a:b@c/h.sqlite");
    EXPECT_EQ(parse_database_url("postgresql://qa@/snr?host=/run/pg&sslpassword=sslSECRET").shown,
              "postgresql://qa@/snr?host=/run/pg&sslpassword=***");

    ::setenv("SNR_MAPS_DB", "postgresql://qa:Hunter2pw@localhost:54x2/snr", 1);
    try {
        parse_database_url(default_database_url());
        ADD_FAILURE();
    } catch (const LocationError& error) {
        EXPECT_EQ(std::string(error.what()).find("Hunter2pw"), std::string::npos) << error.what();
    }
    ::unsetenv("SNR_MAPS_DB");
}

TEST(DatabaseUrl, DefaultsToTheVariableThenTheUsersDataFolder)
{
    ::setenv("SNR_MAPS_DB", "postgresql://db/h", 1);
    EXPECT_EQ(default_database_url(), "postgresql://db/h");
    ::setenv("SNR_MAPS_DB", "", 1);
    ::setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(default_database_url(), "sqlite:/xdg/snr-maps/history.sqlite");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the standard says
    ::setenv("HOME", "/home/qa", 1);
    EXPECT_EQ(default_database_url(), "sqlite:/home/qa/.local/share/snr-maps/history.sqlite");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("SNR_MAPS_DB");
}

TEST(UtcTime, ReadsIsoTimesAndDates)
{
    EXPECT_EQ(utc_time("2025-03-01T10:00:00+09:00"), "2025-03-01T01:00:00Z");
    EXPECT_EQ(utc_time("2025-03-01T10:00:00.25-0130"), "2025-03-01T11:30:00Z");
    EXPECT_EQ(utc_time("2024-02-29T23:59Z"), "2024-02-29T23:59:00Z");
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(utc_time("2025-03-01"), "2025-02-28T15:00:00Z");  // the start of the local day
    ::unsetenv("TZ");
    ::tzset();
    for (const char* wrong : {"", "2025-3-01", "2025-02-30", "2025-03-01T25:00", "2025-03-01T10:00+9", "yesterday",
                              "2025-03-01T10:00:00+09:00x"})
        EXPECT_EQ(utc_time(wrong), std::nullopt) << wrong;
}

TEST(Trend, MarksChangesBeyondTheTolerance)
{
    Trend trend;
    trend.baseline_value = 50;
    trend.tolerance = 10;
    trend.points = {{1, "", 50.0}, {2, "", 56.0}, {3, "", 44.0}, {4, "", std::nullopt}, {5, "", 54.0}};
    compare_with_baseline(trend);
    EXPECT_EQ(trend.points[1].change, 12.0);
    EXPECT_TRUE(trend.points[1].beyond);
    EXPECT_TRUE(trend.points[2].beyond);
    EXPECT_TRUE(trend.points[3].beyond);  // a figure gone where the baseline had one
    EXPECT_FALSE(trend.points[4].beyond);
    EXPECT_FALSE(newest_beyond(trend));

    // Beyond is told on the change as shown: 4.9999999999999964 % and 5.0000000000000027 % are 5.00 %.
    trend.tolerance = 5;
    for (const auto& [base, value] : {std::pair{3.0, 3.15}, std::pair{48.361, 50.77905}, std::pair{3.0, 2.85}}) {
        trend.baseline_value = base;
        trend.points = {{1, "", base}, {2, "", value}};
        compare_with_baseline(trend);
        EXPECT_FALSE(newest_beyond(trend)) << base << " to " << value << ": " << *trend.points[1].change;
    }
    trend.points = {{1, "", 3.0}, {2, "", 3.1502}};  // 5.0067 %: 5.01 as shown
    compare_with_baseline(trend);
    EXPECT_TRUE(newest_beyond(trend));
    trend.tolerance = 10;

    // From 0 no change in per cent can be told: any value but 0 is beyond.
    trend.baseline_value = 0;
    trend.points = {{1, "", 0.0}, {2, "", 0.001}};
    compare_with_baseline(trend);
    EXPECT_EQ(trend.points[0].change, 0.0);
    EXPECT_EQ(trend.points[1].change, std::nullopt);
    EXPECT_TRUE(newest_beyond(trend));

    // Without a tolerance nothing is marked; without a baseline value nothing compared.
    trend.tolerance.reset();
    compare_with_baseline(trend);
    EXPECT_FALSE(newest_beyond(trend));
    trend.tolerance = 1;
    trend.baseline_value.reset();
    compare_with_baseline(trend);
    EXPECT_FALSE(newest_beyond(trend));
    EXPECT_EQ(trend.points[0].change, std::nullopt);
}

}  // namespace
}  // namespace snr::history
