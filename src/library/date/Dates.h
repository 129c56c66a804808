#pragma once
// Date values: reals counting days since 30 December 1899 00:00, the fraction being the
// time of day. Calendar work goes to the C library in local time or UTC, chosen by one
// process-wide setting. Moments before 1970 (and after the year 3000) cannot be broken
// down or built, in either mode. Main thread only.
#include <cstddef>
#include <cstdint>

struct tm;

constexpr double kDateEpochDay = 25569.0;  // 1 January 1970 00:00 UTC

int64_t Date_ToSeconds(double date);
double Date_FromSeconds(int64_t seconds);

void Date_SetTimeZoneLocal(bool local);
bool Date_GetTimeZoneLocal();

// Calendar fields of a date by the setting; false when it cannot be broken down.
bool Date_BreakDown(double date, struct tm* fields);
// Seconds of the fields by the setting (the library normalises them); -1 on failure.
int64_t Date_Build(struct tm* fields);
// Fields of the current moment by the setting.
bool Date_Now(struct tm* fields);
double Date_Current();

bool Date_IsLeapYear(int64_t year);
int Date_DaysInMonth(int64_t year, int month);  // month 1 to 12
// Seconds since 1 January 00:00 of year y; 0 for a negative year.
int64_t Date_SecondsOfYear(int64_t year, int month, int day, int hour, int minute, int second);

// strftime in the user's locale into out; "invalid time" when the date cannot be broken down.
void Date_Format(double date, const char* format, char* out, size_t size);
