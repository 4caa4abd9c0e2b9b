#include "history/trend_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr HistoryTime kMinute = 60;
constexpr HistoryTime kHour = 3600;
constexpr HistoryTime kDay = 86400;
constexpr int kMaxTicks = 7;
// Times are turned back from doubles only within this.
constexpr double kTimeLimit = 9e18;
// Calendar ticks are worked out in whole seconds within this (about three billion years).
constexpr double kCalendarLimit = 1e17;

// The smallest of 1, 2, 5 times a power of ten at or above `rough`.
double NiceStep(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) return factor * power;
    }
    return 10.0 * power;
}

// Plain figures for the usual magnitudes; beyond them as many significant digits as the step
// needs to tell the ticks apart.
std::string ValueLabel(double value, double step, double magnitude, bool whole) {
    char text[64];
    if (value == 0) value = 0;  // no "-0"
    if (magnitude >= 1e15 || step < 1e-6) {
        const int digits =
            std::clamp(static_cast<int>(std::ceil(std::log10(magnitude / step))) + 1, 3, 17);
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    } else if (whole) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else {
        const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 2, 6);
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    return text;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Months since year 0 of the month holding `days`.
std::int64_t MonthOfDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;  // March is 0
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return year * 12 + month - 1;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// Local midnights starting months, every `months`-th month (whole years beyond a year).
std::vector<HistoryTime> MonthTicks(HistoryTime first, HistoryTime last, int utcOffset,
                                    double rough) {
    constexpr double kMonth = 30.44 * kDay;
    std::int64_t months = 12 * static_cast<std::int64_t>(NiceStep(rough / (12 * kMonth)));
    for (const std::int64_t candidate : {1, 2, 3, 6}) {
        if (candidate * kMonth >= rough) {
            months = candidate;
            break;
        }
    }
    // The first month start at or after `first` on a multiple of the step.
    std::int64_t month = MonthOfDays(FloorDiv(first + utcOffset, kDay));
    month = FloorDiv(month + months - 1, months) * months;
    std::vector<HistoryTime> ticks;
    for (; ticks.size() < kMaxTicks; month += months) {
        const std::int64_t year = FloorDiv(month, 12);
        const HistoryTime tick = DaysFromCivil(year, month - year * 12 + 1) * kDay - utcOffset;
        if (tick > last) break;
        if (tick >= first) ticks.push_back(tick);
    }
    return ticks;
}

}  // namespace

TrendValueAxis MakeValueAxis(const std::vector<TrendPoint>& points) {
    double low = 0;
    double high = 0;
    bool whole = true;
    bool any = false;
    for (const TrendPoint& point : points) {
        if (std::isnan(point.value)) continue;
        const double value = std::clamp(point.value, -kTrendValueLimit, kTrendValueLimit);
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        whole = whole && value == std::floor(value);
        any = true;
    }
    const double pad = high > low ? (high - low) * 0.1 : std::max(1.0, std::abs(high) * 0.1);
    double bottom = low - pad;
    if (low >= 0) bottom = std::max(0.0, bottom);
    const double top = high + pad;

    // About four intervals; never finer than the values' own precision can tell apart.
    const double magnitude = std::max(std::abs(bottom), std::abs(top));
    double step = NiceStep(std::max((top - bottom) / 4, magnitude * 1e-12));
    if (whole) step = std::max(step, 1.0);
    const double first = std::floor(bottom / step);
    const double last = std::ceil(top / step);
    const int intervals = std::clamp(static_cast<int>(last - first), 1, kMaxTicks - 1);

    TrendValueAxis axis;
    axis.low = first * step;
    axis.high = axis.low + intervals * step;
    for (int i = 0; i <= intervals; ++i) {
        const double tick = axis.low + i * step;
        axis.ticks.push_back(tick);
        axis.labels.push_back(ValueLabel(tick, step, magnitude, whole));
    }
    return axis;
}

TrendTimeAxis MakeTimeAxis(const std::vector<TrendPoint>& points, HistoryTime from, HistoryTime now,
                           int utcOffset) {
    TrendTimeAxis axis;
    HistoryTime last = now;
    HistoryTime first = std::max(from, now);
    if (!points.empty()) {
        last = std::max(now, points.back().time);
        first = std::max(from, std::min(points.front().time, last));
    }
    // In doubles: times read from a file may be anything, and must not overflow.
    const double span = static_cast<double>(last) - static_cast<double>(first);
    const double start = static_cast<double>(first) - std::max(double{kMinute}, span / 20);
    axis.first = start > -kTimeLimit ? static_cast<HistoryTime>(start) : first;
    axis.last = last;
    const double width = static_cast<double>(axis.last) - static_cast<double>(axis.first);
    axis.format = width < 3.0 * kDay ? TrendTimeFormat::kDayAndTime : TrendTimeFormat::kDate;

    // A step the labels can tell apart: whole minutes, hours or days; beyond two weeks the
    // first days of months, of quarters, of years.
    static constexpr HistoryTime kSteps[] = {
        kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
        2 * kDay, 3 * kDay,    5 * kDay,    7 * kDay,     14 * kDay};
    const double rough = width / (kMaxTicks - 2);
    const bool calendar = std::abs(static_cast<double>(axis.first)) < kCalendarLimit &&
                          std::abs(static_cast<double>(axis.last)) < kCalendarLimit;
    if (rough > static_cast<double>(14 * kDay) && calendar) {
        axis.ticks = MonthTicks(axis.first, axis.last, utcOffset, rough);
        return axis;
    }
    double step = static_cast<double>(365 * kDay) * NiceStep(std::max(1.0, rough / (365 * kDay)));
    for (const HistoryTime candidate : kSteps) {
        if (static_cast<double>(candidate) >= rough) {
            step = static_cast<double>(candidate);
            break;
        }
    }
    if (axis.format == TrendTimeFormat::kDate) step = std::max(step, static_cast<double>(kDay));

    // Ticks on multiples of the step in local time.
    const double local = static_cast<double>(axis.first) + utcOffset;
    double tick = std::ceil(local / step) * step - utcOffset;
    for (int i = 0; i < kMaxTicks && tick <= static_cast<double>(axis.last); ++i, tick += step) {
        if (std::abs(tick) < kTimeLimit) axis.ticks.push_back(static_cast<HistoryTime>(tick));
    }
    return axis;
}
