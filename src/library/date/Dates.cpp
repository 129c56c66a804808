/*
 * Converts between day-count reals, seconds since 1970 and calendar fields, and formats dates as
 * text. Breaking down and building both pass through whole seconds, where one range test and the
 * shared g_timeZoneLocal setting apply, so the two directions refuse the same moments.
 */
#include "library/date/Dates.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "library/text/Utf8.h"
#include "runtime/values/ConversionUtil.h"

namespace {

bool g_timeZoneLocal = true;

// The representable range of the calendar conversions: 1970 to the end of 3000 UTC.
constexpr int64_t kMaxSeconds = 32535215999;

bool Representable(int64_t t) { return t >= 0 && t <= kMaxSeconds; }

}  // namespace

int64_t Date_ToSeconds(double date) { return TruncToInt64((date - kDateEpochDay) * 86400.0); }

// The added half second absorbs rounding: 1/86400 of a day has no exact binary form, and without
// it the truncation in Date_ToSeconds could land one second low.
double Date_FromSeconds(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / 86400.0 + kDateEpochDay; }

void Date_SetTimeZoneLocal(bool local) { g_timeZoneLocal = local; }
bool Date_GetTimeZoneLocal() { return g_timeZoneLocal; }

static bool BreakDownSeconds(int64_t seconds, struct tm* fields) {
  if (!Representable(seconds)) return false;
  auto t = static_cast<time_t>(seconds);
  return (g_timeZoneLocal ? localtime_r(&t, fields) : gmtime_r(&t, fields)) != nullptr;
}

bool Date_BreakDown(double date, struct tm* fields) { return BreakDownSeconds(Date_ToSeconds(date), fields); }

int64_t Date_Build(struct tm* fields) {
  // -1 lets mktime work out daylight saving by itself. The caller's fields are normalised in
  // place.
  fields->tm_isdst = -1;
  time_t t = g_timeZoneLocal ? mktime(fields) : timegm(fields);
  auto seconds = static_cast<int64_t>(t);
  return Representable(seconds) ? seconds : -1;
}

bool Date_Now(struct tm* fields) { return BreakDownSeconds(static_cast<int64_t>(time(nullptr)), fields); }

double Date_Current() { return (static_cast<double>(time(nullptr)) + 0.5) / 86400.0 + kDateEpochDay; }

bool Date_IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int Date_DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t Date_SecondsOfYear(int64_t year, int month, int day, int hour, int minute, int second) {
  if (year < 0) return 0;
  int64_t days = 0;
  // For 1 March 2024 this adds 31 + 29 days, and day - 1 adds none: 60 * 86400 = 5184000 seconds.
  for (int m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
  days += day - 1;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

void Date_Format(double date, const char* format, char* out, size_t size) {
  struct tm fields;
  if (size == 0) return;
  if (!Date_BreakDown(date, &fields)) {
    std::snprintf(out, size, "%s", "invalid time");
    return;
  }
  CUserLocaleScope locale;
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so it is
  // emptied.
  if (std::strftime(out, size, format, &fields) == 0) out[0] = '\0';
}
