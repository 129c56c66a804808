/*
 * Checks the date conversions directly in the first test and through the date builtins in the
 * others. The fixture pins the zone to three hours east of UTC and selects UTC, so expected
 * numbers do not depend on the machine's own zone. Make builds a date from fields and Get reads
 * one property back, which lets a test go there and back. One test switches to local time and
 * looks at the same moments in both modes; TearDown returns the process-wide setting to local.
 */
#include "library/date/Dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

#include "library/LibraryTestSupport.h"

using namespace valuetest;

namespace {

// Sets an environment variable for the scope and puts the old value back.
class CEnvScope {
 public:
  CEnvScope(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    // Copied because setenv may overwrite or free the text that getenv pointed to.
    if (old) m_old = old;
    setenv(name, value, 1);
    // Makes the C library read TZ again; needed after the change here and after the restoration in
    // the destructor.
    tzset();
  }
  ~CEnvScope() {
    if (m_had)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
    tzset();
  }
  CEnvScope(const CEnvScope&) = delete;
  CEnvScope& operator=(const CEnvScope&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the scope, as string literals do.
  const char* m_name;
  std::string m_old;
  // Tells a variable that was unset from one that was set to empty text, so the destructor knows
  // whether to remove it.
  bool m_had = false;
};

class DateBuiltins : public libtest::BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // 1 selects UTC and 0 local time.
    Call("date_set_timezone", {Real(1)});
  }
  void TearDown() override {
    Date_SetTimeZoneLocal(true);
    BuiltinTest::TearDown();
  }
  double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Num("date_create_datetime", {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)});
  }
  double Get(const char* name, double date) { return Num(name, {Real(date)}); }

  // POSIX offsets count westward, hence the minus sign for a zone in the east. As a member it is
  // in place before SetUp and lasts until after TearDown.
  CEnvScope m_zone{"TZ", "XST-3"};  // three hours east of UTC, no daylight saving
};

TEST(Dates, DayNumbersAndSeconds) {
  EXPECT_EQ(Date_FromSeconds(0), 25569 + 0.5 / 86400);
  EXPECT_EQ(Date_ToSeconds(Date_FromSeconds(1234567890)), 1234567890);
  // 0.999999 of a day is 86399.91 seconds: the fraction is cut off, not rounded up into the next
  // day.
  EXPECT_EQ(Date_ToSeconds(25569.999999), 86399);
  EXPECT_LT(Date_ToSeconds(25568.5), 0);
  EXPECT_TRUE(Date_IsLeapYear(2000));
  EXPECT_TRUE(Date_IsLeapYear(2024));
  EXPECT_FALSE(Date_IsLeapYear(1900));
  EXPECT_FALSE(Date_IsLeapYear(2023));
  EXPECT_EQ(Date_DaysInMonth(2024, 2), 29);
  EXPECT_EQ(Date_DaysInMonth(2100, 2), 28);
  EXPECT_EQ(Date_SecondsOfYear(2024, 3, 1, 0, 0, 0), (31 + 29) * 86400);
  EXPECT_EQ(Date_SecondsOfYear(-1, 3, 1, 0, 0, 0), 0);
}

TEST_F(DateBuiltins, CreateAndBreakDownInUtc) {
  double epoch = Make(1970, 1, 1);
  EXPECT_EQ(epoch, 25569 + 0.5 / 86400);
  EXPECT_EQ(Get("date_get_year", epoch), 1970);
  // Weekdays count from Sunday as 0, so this Thursday gives 4.
  EXPECT_EQ(Get("date_get_weekday", epoch), 4);

  double d = Make(2024, 5, 1, 12, 34, 56);
  EXPECT_EQ(Date_ToSeconds(d), 1714566896);
  // By 1 May of a leap year 31 + 29 + 31 + 30 = 121 days have passed. The day of the year counts
  // from 1 and gives 122, while hours, minutes and seconds of the year count from 0 and use 121.
  struct {
    const char* name;
    double expected;
  } fields[] = {
      {"date_get_year", 2024},          {"date_get_month", 5},          {"date_get_day", 1},
      {"date_get_hour", 12},            {"date_get_minute", 34},        {"date_get_second", 56},
      {"date_get_weekday", 3},          {"date_get_day_of_year", 122},  {"date_get_week", 17},
      {"date_get_hour_of_year", 121 * 24 + 12},
      {"date_get_minute_of_year", (121 * 24 + 12) * 60 + 34},
      {"date_get_second_of_year", ((121 * 24 + 12) * 60 + 34) * 60 + 56},
      {"date_days_in_month", 31},       {"date_days_in_year", 366},     {"date_leap_year", 1},
  };
  for (const auto& f : fields) EXPECT_EQ(Get(f.name, d), f.expected) << f.name;

  // February 2024 has 29 days, so day 30 rolls over to 1 March instead of failing.
  double normalised = Make(2024, 2, 30);
  EXPECT_EQ(Get("date_get_month", normalised), 3);
  EXPECT_EQ(Get("date_get_day", normalised), 1);
  EXPECT_EQ(Get("date_days_in_month", Make(2023, 2, 10)), 28);
  // Weeks start on Sunday, and days before the first Sunday of the year fall in week 0. 7 January
  // 2024 is that Sunday.
  EXPECT_EQ(Get("date_get_week", Make(2024, 1, 6)), 0);
  EXPECT_EQ(Get("date_get_week", Make(2024, 1, 7)), 1);
  EXPECT_EQ(Get("date_get_day_of_year", Make(2024, 1, 1)), 1);
  EXPECT_EQ(Get("date_get_hour_of_year", Make(2024, 1, 2, 5)), 29);
  EXPECT_TRUE(m_errors.Messages().empty());
}

TEST_F(DateBuiltins, BeforeNineteenSeventyFails) {
  // A failed creation returns 0 and reports an error, whereas many of the getters below answer -1.
  EXPECT_EQ(Make(1969, 12, 31, 23, 59, 59), 0.0);
  EXPECT_EQ(m_errors.Last(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  // Cleared so that the single message counted below belongs to the next call.
  m_errors.Clear();
  EXPECT_EQ(Make(1850, 6, 1), 0.0);  // acts as 1900
  EXPECT_EQ(m_errors.Messages().size(), 1u);
  EXPECT_EQ(Make(3001, 1, 2), 0.0);   // past what the calendar conversions cover

  // Day 20000 lies 5569 days before 1970. What a builtin returns for such a date depends on the
  // builtin, so they are grouped by expected result.
  const double y1954 = 20000;
  const char* minusOne[] = {"date_get_year", "date_get_month", "date_get_day", "date_get_hour", "date_get_minute",
                            "date_get_second", "date_get_weekday", "date_get_week", "date_date_of", "date_time_of"};
  for (const char* name : minusOne) EXPECT_EQ(Get(name, y1954), -1) << name;
  const char* zero[] = {"date_get_day_of_year", "date_get_hour_of_year", "date_get_minute_of_year",
                        "date_get_second_of_year", "date_days_in_month", "date_leap_year", "date_is_today"};
  for (const char* name : zero) EXPECT_EQ(Get(name, y1954), 0) << name;
  // Falls back to the length of a common year, not to 0 or -1.
  EXPECT_EQ(Get("date_days_in_year", y1954), 365);
  EXPECT_EQ(Num("date_inc_day", {Real(y1954), Real(1)}), -1);
  EXPECT_EQ(Str("date_date_string", {Real(y1954)}), "invalid time");
  EXPECT_EQ(Str("date_time_string", {Real(std::nan(""))}), "invalid time");
}

// Validity is strict where creation normalises: 30 February, hour 24 and second 60 are refused,
// not carried over. Dates before 1970 are refused too, even when the calendar has them.
TEST_F(DateBuiltins, Validity) {
  struct {
    int y, mo, d, h, mi, s;
    double valid;
  } cases[] = {
      {2024, 2, 30, 0, 0, 0, 0},   {2024, 2, 29, 23, 59, 59, 1}, {2023, 2, 29, 0, 0, 0, 0},
      {1969, 12, 31, 0, 0, 0, 0},  {1970, 1, 1, 0, 0, 0, 1},     {2024, 13, 1, 0, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0, 0},    {2024, 4, 31, 0, 0, 0, 0},    {2024, 4, 30, 24, 0, 0, 0},
      {2024, 4, 30, 0, 60, 0, 0},  {2024, 4, 30, 0, 0, 60, 0},   {-5, 1, 1, 0, 0, 0, 0},
      {2000, 2, 29, 0, 0, 0, 1},   {2100, 2, 29, 0, 0, 0, 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(Num("date_valid_datetime", {Real(k.y), Real(k.mo), Real(k.d), Real(k.h), Real(k.mi), Real(k.s)}), k.valid)
        << k.y << "-" << k.mo << "-" << k.d << " " << k.h << ":" << k.mi << ":" << k.s;
}

TEST_F(DateBuiltins, IncrementsNormaliseThroughTheLibrary) {
  double jan31 = Make(2023, 1, 31, 10, 0, 0);
  // One month after 31 January is 31 February; with 28 days in February 2023 that becomes 3 March.
  double march = Num("date_inc_month", {Real(jan31), Real(1)});
  EXPECT_EQ(Get("date_get_month", march), 3);
  EXPECT_EQ(Get("date_get_day", march), 3);
  struct {
    const char* name;
    int amount;
    double expected;
  } cases[] = {
      {"date_inc_year", 1, Make(2024, 1, 31, 10)},   {"date_inc_week", 2, Make(2023, 2, 14, 10)},
      {"date_inc_day", -31, Make(2022, 12, 31, 10)}, {"date_inc_hour", 15, Make(2023, 2, 1, 1)},
      {"date_inc_minute", 90, Make(2023, 1, 31, 11, 30)}, {"date_inc_second", -1, Make(2023, 1, 31, 9, 59, 59)},
  };
  // Exact comparison works because both sides come from the same whole number of seconds.
  for (const auto& k : cases) EXPECT_EQ(Num(k.name, {Real(jan31), Real(k.amount)}), k.expected) << k.name;
  // Out of the calendar's range: the date of -1 seconds.
  EXPECT_EQ(Num("date_inc_year", {Real(jan31), Real(2000)}), Date_FromSeconds(-1));
  // 2023 plus this amount exceeds a 32-bit integer, and the result must still be the ordinary
  // out-of-range date. That date differs from the plain -1 returned when the starting date itself
  // cannot be broken down.
  EXPECT_EQ(Num("date_inc_year", {Real(jan31), Real(2147483647)}), Date_FromSeconds(-1));
}

TEST_F(DateBuiltins, SpansAndComparisons) {
  double a = Make(2024, 1, 1);
  // A month counts as a twelfth of 365.25 days. Spans are absolute, so the year and day cases pass
  // the later date first.
  EXPECT_DOUBLE_EQ(Num("date_month_span", {Real(a), Real(a + 365.25)}), 12);
  EXPECT_DOUBLE_EQ(Num("date_year_span", {Real(a + 365.25), Real(a)}), 1);
  EXPECT_DOUBLE_EQ(Num("date_week_span", {Real(a), Real(a + 14)}), 2);
  EXPECT_DOUBLE_EQ(Num("date_day_span", {Real(a), Real(a - 3)}), 3);
  EXPECT_DOUBLE_EQ(Num("date_hour_span", {Real(a), Real(a + 0.5)}), 12);
  EXPECT_DOUBLE_EQ(Num("date_minute_span", {Real(a), Real(a + 1)}), 1440);
  EXPECT_DOUBLE_EQ(Num("date_second_span", {Real(a), Real(a + 1)}), 86400);

  double morning = Make(2024, 3, 5, 8), evening = Make(2024, 3, 5, 20), tenA = Make(2024, 3, 5, 10),
         tenB = Make(2025, 7, 9, 10);
  EXPECT_EQ(Num("date_compare_date", {Real(morning), Real(evening)}), 0);
  EXPECT_EQ(Num("date_compare_date", {Real(tenB), Real(tenA)}), 1);
  // Only the time of day counts here: both are 10:00, though more than a year apart.
  EXPECT_EQ(Num("date_compare_time", {Real(tenA), Real(tenB)}), 0);
  EXPECT_EQ(Num("date_compare_time", {Real(morning), Real(evening)}), -1);
  EXPECT_EQ(Num("date_compare_datetime", {Real(morning), Real(evening)}), -1);
  EXPECT_EQ(Num("date_compare_datetime", {Real(evening), Real(morning)}), 1);
  EXPECT_EQ(Num("date_compare_datetime", {Real(evening), Real(evening)}), 0);
  // A billionth of a day is about 86 microseconds, far below the one-second step of the calendar
  // work, and it still decides the order.
  EXPECT_EQ(Num("date_compare_datetime", {Real(evening), Real(evening + 1e-9)}), -1);  // no epsilon

  EXPECT_EQ(Num("date_date_of", {Real(Make(2024, 3, 5, 17, 4, 3))}), Make(2024, 3, 5));
  // The time of day comes back placed on 1 January 1970, not as a bare fraction, so it can still
  // be broken down.
  EXPECT_EQ(Num("date_time_of", {Real(Make(2024, 3, 5, 17, 4, 3))}), Make(1970, 1, 1, 17, 4, 3));
}

TEST_F(DateBuiltins, LocalTimeAndUtcBreakDownTheSameMoment) {
  EXPECT_EQ(Num("date_get_timezone", {}), 1);
  double utcNoon = Make(2024, 5, 1, 12);
  Call("date_set_timezone", {Real(0)});
  EXPECT_EQ(Num("date_get_timezone", {}), 0);
  // Noon UTC is 15:00 in the fixture's zone. Noon built in local mode is therefore the earlier
  // moment, by three hours.
  EXPECT_EQ(Get("date_get_hour", utcNoon), 15);
  double localNoon = Make(2024, 5, 1, 12);
  EXPECT_DOUBLE_EQ((utcNoon - localNoon) * 24, 3);
  // Local midnight of 1 January 1970 lies before the epoch here.
  EXPECT_EQ(Make(1970, 1, 1), 0.0);
  EXPECT_FALSE(m_errors.Messages().empty());
  EXPECT_EQ(Get("date_get_hour", 25569.0), 3);  // the epoch itself is 03:00 here
  // In local time this moment would be about 02:45 on 1 January 1970, but the range is tested on
  // UTC seconds, so it is refused in both modes.
  EXPECT_EQ(Get("date_get_year", 25568.99), -1);
  Call("date_set_timezone", {Real(1)});
  EXPECT_EQ(Get("date_get_year", 25569.0), 1970);
  EXPECT_EQ(Get("date_get_year", 25568.99), -1);
  EXPECT_EQ(Get("date_get_hour", localNoon), 9);

  double now = Num("date_current_datetime", {});
  // The clock is read twice and may tick in between, hence the two seconds of tolerance.
  EXPECT_NEAR(now, Date_FromSeconds(time(nullptr)), 2.0 / 86400);
  EXPECT_EQ(Get("date_is_today", now), 1);
  EXPECT_EQ(Get("date_is_today", now - 2), 0);
}

TEST_F(DateBuiltins, TextsInTheUsersLocale) {
  // The texts follow the user's locale, so it is fixed to "C" for the exact strings below, such as
  // the month-first date and the space-padded day.
  CEnvScope locale("LC_ALL", "C");
  double d = Make(2024, 5, 1, 12, 34, 56);
  EXPECT_EQ(Str("date_time_string", {Real(d)}), "12:34:56");
  EXPECT_EQ(Str("date_date_string", {Real(d)}), "05/01/24");
  EXPECT_EQ(Str("date_datetime_string", {Real(d)}), "Wed May  1 12:34:56 2024");
  // A null second argument only queries the locale: the process must still be in "C" after the
  // texts were made.
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
