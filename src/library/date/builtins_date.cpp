// The date built-ins.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "library/LibraryBuiltins.h"
#include "library/date/Dates.h"
#include "runtime/ArgGet.h"
#include "runtime/values/RValue.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

void Real(RValue& r, double d) { RValue_SetReal(&r, d); }

// NaN fails both tests and gives 0, so it counts as equal in the comparisons below.
int Sign(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

void F_CurrentDatetime(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Date_Current()); }

void F_CreateDatetime(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Held in 64 bits so that subtracting 1900 cannot overflow for a year near INT_MIN.
  int64_t year = ArgGetInt32(a, 0);
  struct tm fields = {};
  // tm_year counts from 1900, and earlier years are clamped to it: 1850 gives 0, while 2024 gives
  // 124.
  fields.tm_year = year - 1900 < 0 ? 0 : static_cast<int>(year - 1900);
  int64_t month = ArgGetInt32(a, 1);
  // tm_mon counts from 0. The clamp matters only for a month of INT_MIN, where the subtraction
  // leaves the int range. An ordinary month out of range passes on unchecked: 13 becomes 12 and
  // Date_Build has to deal with it.
  fields.tm_mon = month - 1 < INT_MIN ? INT_MIN : static_cast<int>(month - 1);
  fields.tm_mday = ArgGetInt32(a, 2);
  fields.tm_hour = ArgGetInt32(a, 3);
  fields.tm_min = ArgGetInt32(a, 4);
  fields.tm_sec = ArgGetInt32(a, 5);
  int64_t seconds = Date_Build(&fields);
  // -1 is the failure value of Date_Build. The result is set to 0 before the error is reported, so
  // r holds a number however the report ends.
  if (seconds == -1) {
    Real(r, 0);
    ReportRuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  Real(r, Date_FromSeconds(seconds));
}

void F_ValidDatetime(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  int32_t year = ArgGetInt32(a, 0), month = ArgGetInt32(a, 1), day = ArgGetInt32(a, 2);
  int32_t hour = ArgGetInt32(a, 3), minute = ArgGetInt32(a, 4), second = ArgGetInt32(a, 5);
  // The month range is tested before the day, so Date_DaysInMonth is called only with 1 to 12. 29
  // February 2023 fails because that month has 28 days. A second of 60 is refused, so leap seconds
  // do not count as valid.
  bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month) &&
               hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
  Real(r, valid ? 1 : 0);
}

// ---------------------------------------------------------------- increments

enum IncField { kIncYear, kIncMonth, kIncWeek, kIncDay, kIncHour, kIncMinute, kIncSecond };

// Shared body of the date_inc functions: breaks the date into fields, adds the amount to one of
// them and builds the date again. A negative amount steps backwards. The -1 stored first is the
// result when the date cannot be broken down.
void Increment(RValue& r, RValue* a, IncField field) {
  Real(r, -1);
  double date = ArgGetReal(a, 0);
  // 64 bits keep both the multiplication by 7 for weeks and the later addition exact for every
  // 32-bit amount.
  int64_t amount = ArgGetInt32(a, 1);
  struct tm fields;
  if (!Date_BreakDown(date, &fields)) return;
  int* target = nullptr;
  switch (field) {
    case kIncYear: target = &fields.tm_year; break;
    case kIncMonth: target = &fields.tm_mon; break;
    // struct tm has no field for weeks, so they are added as days: 2 weeks put 14 on tm_mday.
    case kIncWeek: target = &fields.tm_mday; amount *= 7; break;
    case kIncDay: target = &fields.tm_mday; break;
    case kIncHour: target = &fields.tm_hour; break;
    case kIncMinute: target = &fields.tm_min; break;
    case kIncSecond: target = &fields.tm_sec; break;
  }
  // The sum is not brought back into the field's normal range here. 23 hours plus 5 leaves tm_hour
  // at 28, and the carry into the next day is left to Date_Build.
  int64_t moved = *target + amount;
  // A field pushed past the int range cannot be built back.
  int64_t seconds = -1;
  if (moved >= INT_MIN && moved <= INT_MAX) {
    *target = static_cast<int>(moved);
    seconds = Date_Build(&fields);
  }
  // An out-of-range field arrives here as -1, the same value as a failed Date_Build, so both cases
  // get whatever Date_FromSeconds makes of -1.
  Real(r, Date_FromSeconds(seconds));
}

void F_IncYear(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncYear); }
void F_IncMonth(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncMonth); }
void F_IncWeek(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncWeek); }
void F_IncDay(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncDay); }
void F_IncHour(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncHour); }
void F_IncMinute(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncMinute); }
void F_IncSecond(RValue& r, CInstance*, CInstance*, int, RValue* a) { Increment(r, a, kIncSecond); }

// ---------------------------------------------------------------- fields

// Day of the year counted from 1.
int64_t DayOfYear(const struct tm& f) {
  // Passing the following day at midnight makes the count start at 1: for 1 January the function
  // gets day 2, and 86400 / 86400 is 1. On the last day of a month the day passed is one past its
  // end, for example 32 January.
  return Date_SecondsOfYear(f.tm_year + 1900LL, f.tm_mon + 1, f.tm_mday + 1, 0, 0, 0) / 86400;
}
// Uses the day itself, not the one after it, so the count starts at 0 at midnight on 1 January.
// The hour and minute of the year are divided from it and start at 0 too.
int64_t SecondOfYear(const struct tm& f) {
  return Date_SecondsOfYear(f.tm_year + 1900LL, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
}

// The order matters: GetField treats kDayOfYear and everything after it as counts within the year,
// which fail with 0 instead of -1. A new plain field belongs before kDayOfYear.
enum Field { kYear, kMonth, kDay, kHour, kMinute, kSecond, kWeekday, kWeek, kDayOfYear, kHourOfYear, kMinuteOfYear, kSecondOfYear };

void GetField(RValue& r, RValue* a, Field field) {
  bool ofYear = field >= kDayOfYear;
  // Stored first, so that the early return below leaves the failure value in place.
  Real(r, ofYear ? 0 : -1);
  struct tm f;
  if (!Date_BreakDown(ArgGetReal(a, 0), &f)) return;
  double v = 0;
  switch (field) {
    case kYear: v = f.tm_year + 1900.0; break;
    case kMonth: v = f.tm_mon + 1; break;
    case kDay: v = f.tm_mday; break;
    case kHour: v = f.tm_hour; break;
    case kMinute: v = f.tm_min; break;
    case kSecond: v = f.tm_sec; break;
    // tm_wday runs from 0 for Sunday to 6 for Saturday.
    case kWeekday: v = f.tm_wday; break;
    // Whole sevens of the day number, with no regard to weekdays: days 1 to 6 give week 0, day 7
    // gives week 1 and day 365 gives week 52.
    case kWeek: v = std::floor(static_cast<double>(DayOfYear(f)) / 7.0); break;
    case kDayOfYear: v = static_cast<double>(DayOfYear(f)); break;
    // The integer division drops the started hour: 2 January 03:59:00 is second 100740, which
    // gives 27.
    case kHourOfYear: v = static_cast<double>(SecondOfYear(f) / 3600); break;
    case kMinuteOfYear: v = static_cast<double>(SecondOfYear(f) / 60); break;
    case kSecondOfYear: v = static_cast<double>(SecondOfYear(f)); break;
  }
  Real(r, v);
}

// The function table takes plain function pointers with one fixed signature, so each field needs
// its own function to bind the Field value.
#define DATE_FIELD(name, field) \
  void name(RValue& r, CInstance*, CInstance*, int, RValue* a) { GetField(r, a, field); }
DATE_FIELD(F_GetYear, kYear)
DATE_FIELD(F_GetMonth, kMonth)
DATE_FIELD(F_GetDay, kDay)
DATE_FIELD(F_GetHour, kHour)
DATE_FIELD(F_GetMinute, kMinute)
DATE_FIELD(F_GetSecond, kSecond)
DATE_FIELD(F_GetWeekday, kWeekday)
DATE_FIELD(F_GetWeek, kWeek)
DATE_FIELD(F_GetDayOfYear, kDayOfYear)
DATE_FIELD(F_GetHourOfYear, kHourOfYear)
DATE_FIELD(F_GetMinuteOfYear, kMinuteOfYear)
DATE_FIELD(F_GetSecondOfYear, kSecondOfYear)
#undef DATE_FIELD

// ---------------------------------------------------------------- spans and comparisons

void Span(RValue& r, RValue* a, double factor) {
  double first = ArgGetReal(a, 0);
  double second = ArgGetReal(a, 1);
  // Date values count days, so the factor is the number of units in one day: half a day times 24
  // gives 12 hours. The absolute value makes the order of the two dates irrelevant, and the
  // fraction is kept.
  Real(r, std::fabs(first - second) * factor);
}

// Years and months use an average year of 365.25 days, not the calendar: 365 days give about
// 0.9993 years, and one month is 30.4375 days.
void F_YearSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1.0 / 365.25); }
void F_MonthSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 12.0 / 365.25); }
void F_WeekSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1.0 / 7.0); }
void F_DaySpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1.0); }
void F_HourSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 24.0); }
void F_MinuteSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 1440.0); }
void F_SecondSpan(RValue& r, CInstance*, CInstance*, int, RValue* a) { Span(r, a, 86400.0); }

void F_CompareDatetime(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double first = ArgGetReal(a, 0);
  double second = ArgGetReal(a, 1);
  // Compares the doubles exactly, without tolerance. If either is NaN, both tests fail and the
  // result is -1.
  Real(r, first == second ? 0 : (first > second ? 1 : -1));
}

// Without fields for both dates, the whole days (or the day fractions) of the values decide.
void F_CompareDate(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double first = ArgGetReal(a, 0);
  double second = ArgGetReal(a, 1);
  struct tm f1, f2;
  if (!Date_BreakDown(first, &f1) || !Date_BreakDown(second, &f2)) {
    // One date without fields is enough to send both through this path, so the two sides are
    // measured the same way.
    Real(r, Sign(std::floor(first) - std::floor(second)));
    return;
  }
  int64_t k1 = f1.tm_mday + f1.tm_mon * 31LL + f1.tm_year * 366LL;
  int64_t k2 = f2.tm_mday + f2.tm_mon * 31LL + f2.tm_year * 366LL;
  Real(r, k1 == k2 ? 0 : (k1 > k2 ? 1 : -1));
}

void F_CompareTime(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  double first = ArgGetReal(a, 0);
  double second = ArgGetReal(a, 1);
  struct tm f1, f2;
  if (!Date_BreakDown(first, &f1) || !Date_BreakDown(second, &f2)) {
    // Subtracting the floor gives a fraction from 0 up to 1 for negative values too: -0.25 becomes
    // 0.75.
    Real(r, Sign((first - std::floor(first)) - (second - std::floor(second))));
    return;
  }
  // The second of the day: 13:45:30 gives (13 * 60 + 45) * 60 + 30 = 49530. struct tm holds whole
  // seconds, so times that differ by less may compare as equal here, while the fallback above
  // compares the full fraction.
  int64_t k1 = (f1.tm_hour * 60LL + f1.tm_min) * 60 + f1.tm_sec;
  int64_t k2 = (f2.tm_hour * 60LL + f2.tm_min) * 60 + f2.tm_sec;
  Real(r, k1 == k2 ? 0 : (k1 > k2 ? 1 : -1));
}

void F_DateOf(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, -1);
  struct tm f;
  if (!Date_BreakDown(ArgGetReal(a, 0), &f)) return;
  f.tm_sec = f.tm_min = f.tm_hour = 0;
  Real(r, Date_FromSeconds(Date_Build(&f)));
}

void F_TimeOf(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Real(r, -1);
  struct tm f;
  if (!Date_BreakDown(ArgGetReal(a, 0), &f)) return;
  // Moves the time of day to 1 January 1970, the start of the Unix epoch, so the date part drops
  // out. The weekday and day of the year are set to match, 4 being Thursday.
  f.tm_year = 70;
  f.tm_mon = 0;
  f.tm_mday = 1;
  f.tm_wday = 4;
  f.tm_yday = 0;
  Real(r, Date_FromSeconds(Date_Build(&f)));
}

// ---------------------------------------------------------------- texts

void Text(RValue& r, RValue* a, const char* format) {
  // The buffer ends with this call, so RValue_SetString has to keep its own copy of the text.
  char text[1024];
  Date_Format(ArgGetReal(a, 0), format, text, sizeof text);
  RValue_SetString(&r, text);
}

// In strftime notation %c is date and time, %x the date alone and %X the time alone, each in the
// form of the current locale.
void F_DatetimeString(RValue& r, CInstance*, CInstance*, int, RValue* a) { Text(r, a, "%c"); }
void F_DateString(RValue& r, CInstance*, CInstance*, int, RValue* a) { Text(r, a, "%x"); }
void F_TimeString(RValue& r, CInstance*, CInstance*, int, RValue* a) { Text(r, a, "%X"); }

// ---------------------------------------------------------------- calendar facts

void F_DaysInMonth(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  struct tm f;
  bool ok = Date_BreakDown(ArgGetReal(a, 0), &f);
  // f is filled only when the breakdown succeeds, so ok must be tested before it is read. An
  // unusable date gives 0 days.
  Real(r, ok ? Date_DaysInMonth(f.tm_year + 1900LL, f.tm_mon + 1) : 0);
}

void F_DaysInYear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  struct tm f;
  bool ok = Date_BreakDown(ArgGetReal(a, 0), &f);
  // The && binds tighter than the ?:, so a date that cannot be broken down counts as an ordinary
  // year and gives 365.
  Real(r, ok && Date_IsLeapYear(f.tm_year + 1900LL) ? 366 : 365);
}

void F_LeapYear(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  struct tm f;
  bool ok = Date_BreakDown(ArgGetReal(a, 0), &f);
  Real(r, ok && Date_IsLeapYear(f.tm_year + 1900LL) ? 1 : 0);
}

void F_IsToday(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  struct tm f, now;
  bool ok = Date_BreakDown(ArgGetReal(a, 0), &f) && Date_Now(&now);
  // The day of the year decides together with the year.
  Real(r, ok && f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0);
}

void F_SetTimezone(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // 0 selects local time and any other number turns it off. F_GetTimezone answers with 0 or 1
  // only, so a 5 set here is not read back as 5.
  Date_SetTimeZoneLocal(ArgGetInt32(a, 0) == 0);
  Real(r, 0);
}

void F_GetTimezone(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Date_GetTimeZoneLocal() ? 0 : 1); }

}  // namespace

// The last argument is the number of script arguments. The handlers ignore the count they are
// called with and read by index, so it must cover the highest index used: F_CreateDatetime reads
// a[0] to a[5] and is entered with 6.
void Builtins_Register_Dates() {
  Function_Add("date_current_datetime", F_CurrentDatetime, 0);
  Function_Add("date_create_datetime", F_CreateDatetime, 6);
  Function_Add("date_valid_datetime", F_ValidDatetime, 6);
  Function_Add("date_inc_year", F_IncYear, 2);
  Function_Add("date_inc_month", F_IncMonth, 2);
  Function_Add("date_inc_week", F_IncWeek, 2);
  Function_Add("date_inc_day", F_IncDay, 2);
  Function_Add("date_inc_hour", F_IncHour, 2);
  Function_Add("date_inc_minute", F_IncMinute, 2);
  Function_Add("date_inc_second", F_IncSecond, 2);
  Function_Add("date_get_year", F_GetYear, 1);
  Function_Add("date_get_month", F_GetMonth, 1);
  Function_Add("date_get_day", F_GetDay, 1);
  Function_Add("date_get_hour", F_GetHour, 1);
  Function_Add("date_get_minute", F_GetMinute, 1);
  Function_Add("date_get_second", F_GetSecond, 1);
  Function_Add("date_get_weekday", F_GetWeekday, 1);
  Function_Add("date_get_week", F_GetWeek, 1);
  Function_Add("date_get_day_of_year", F_GetDayOfYear, 1);
  Function_Add("date_get_hour_of_year", F_GetHourOfYear, 1);
  Function_Add("date_get_minute_of_year", F_GetMinuteOfYear, 1);
  Function_Add("date_get_second_of_year", F_GetSecondOfYear, 1);
  Function_Add("date_year_span", F_YearSpan, 2);
  Function_Add("date_month_span", F_MonthSpan, 2);
  Function_Add("date_week_span", F_WeekSpan, 2);
  Function_Add("date_day_span", F_DaySpan, 2);
  Function_Add("date_hour_span", F_HourSpan, 2);
  Function_Add("date_minute_span", F_MinuteSpan, 2);
  Function_Add("date_second_span", F_SecondSpan, 2);
  Function_Add("date_compare_datetime", F_CompareDatetime, 2);
  Function_Add("date_compare_date", F_CompareDate, 2);
  Function_Add("date_compare_time", F_CompareTime, 2);
  Function_Add("date_date_of", F_DateOf, 1);
  Function_Add("date_time_of", F_TimeOf, 1);
  Function_Add("date_datetime_string", F_DatetimeString, 1);
  Function_Add("date_date_string", F_DateString, 1);
  Function_Add("date_time_string", F_TimeString, 1);
  Function_Add("date_days_in_month", F_DaysInMonth, 1);
  Function_Add("date_days_in_year", F_DaysInYear, 1);
  Function_Add("date_leap_year", F_LeapYear, 1);
  Function_Add("date_is_today", F_IsToday, 1);
  Function_Add("date_set_timezone", F_SetTimezone, 1);
  Function_Add("date_get_timezone", F_GetTimezone, 0);
}
