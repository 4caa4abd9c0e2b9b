/*
 * Draws one series as a line chart inside a rounded frame. The constructor copies the points,
 * builds the value and time axes and formats their tick labels once. PlotArea reserves room for
 * those labels around the plotting rectangle, and Place maps a point's time and value into it.
 * Both paintEvent and the hover lookup in PointText go through Place, so grid lines, labels, line,
 * dots and tooltip stay aligned. Points earlier than the time axis start appear only as clipped
 * line segments, never as a dot or a tooltip.
 */
#include "ui/trend_plot.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 6;
constexpr double kPointRadius = 3.0;
constexpr double kHoverReach = 12.0;  // pixels from a point that still show its tooltip

QString TimeText(HistoryTime time, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(time).toString(format);
}

QColor Faded(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

}  // namespace

// The time axis is given the local UTC offset in effect at `now`, in seconds, along with the
// range.
TrendPlot::TrendPlot(const TrendSeries& series, HistoryTime from, HistoryTime now, QString title,
                     QWidget* parent)
    : QWidget(parent),
      m_points(series.points),
      m_title(std::move(title)),
      m_values(MakeValueAxis(series.points)),
      m_times(MakeTimeAxis(series.points, from, now,
                           QDateTime::fromSecsSinceEpoch(now).offsetFromUtc())) {
    setObjectName(QStringLiteral("Chart_") + QString::fromLatin1(series.kind));
    setMinimumHeight(190);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label format follows the axis: day and time when it says so, else the date alone. Label
    // i belongs to tick i, and paintEvent indexes both lists together.
    const QString format = m_times.format == TrendTimeFormat::kDayAndTime
                               ? QStringLiteral("MM-dd HH:mm")
                               : QStringLiteral("yyyy-MM-dd");
    for (const HistoryTime tick : m_times.ticks) m_timeLabels.push_back(TimeText(tick, format));
    for (const std::string& label : m_values.labels)
        m_valueLabels.push_back(QString::fromLatin1(label));
}

QSize TrendPlot::sizeHint() const {
    return {480, 200};
}

QRectF TrendPlot::PlotArea() const {
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0;
    for (const QString& label : m_valueLabels)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
    // Room for the caption above, the value labels left, the time labels below and half of
    // the last time label to the right.
    const int lastLabel =
        m_timeLabels.isEmpty() ? 0 : metrics.horizontalAdvance(m_timeLabels.back()) / 2;
    // For example, with 30-pixel value labels, left is 6 + 4 + 30 + 6 = 46; with a 15-pixel font
    // height, top is 6 + 33 = 39, which leaves room for the caption line.
    const double left = kMargin + 4 + labelWidth + 6;
    const double top = kMargin + metrics.height() * 2.2;
    const double right = width() - kMargin - 4 - std::max(8, lastLabel);
    const double bottom = height() - kMargin - metrics.height() - 8;
    // Each side is kept at least one pixel past the opposite one, so a very small widget still
    // yields a non-empty area.
    return {QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom))};
}

QPointF TrendPlot::Place(const TrendPoint& point, const QRectF& area) const {
    // Time maps linearly from the axis start to its end. With first 1000, last 2000 and a point at
    // 1500, x is 0.5, so in an area 400 wide starting at 50 it lands at 250. A zero span puts
    // every point on the right edge.
    const double span = static_cast<double>(m_times.last) - static_cast<double>(m_times.first);
    const double x =
        span > 0 ? (static_cast<double>(point.time) - static_cast<double>(m_times.first)) / span
                 : 1.0;
    // Values are clamped to the trend limit before scaling, and y is measured up from the bottom,
    // so low sits on the bottom edge and high on the top.
    const double value = std::clamp(point.value, -kTrendValueLimit, kTrendValueLimit);
    const double y = (value - m_values.low) / (m_values.high - m_values.low);
    return {area.left() + x * area.width(), area.bottom() - y * area.height()};
}

QString TrendPlot::PointText(const QPoint& at) const {
    const QRectF area = PlotArea();
    const TrendPoint* nearest = nullptr;
    // Only points within kHoverReach count. Because the test is `<=`, when two points are equally
    // near, the later one in the list wins.
    double best = kHoverReach;
    for (const TrendPoint& point : m_points) {
        if (std::isnan(point.value) || point.time < m_times.first) continue;
        const QPointF place = Place(point, area);
        const double distance = std::hypot(place.x() - at.x(), place.y() - at.y());
        if (distance <= best) {
            best = distance;
            nearest = &point;
        }
    }
    if (nearest == nullptr) return {};
    return TimeText(nearest->time, QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("  ") +
           QString::number(nearest->value, 'g', 15);
}

bool TrendPlot::event(QEvent* event) {
    // Tooltip events are always consumed here, and moving away from every point hides a tooltip
    // that is showing.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = PointText(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void TrendPlot::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor text = colours.color(QPalette::Text);
    const QColor line = colours.color(QPalette::Highlight);

    // The frame is the widget inset by kMargin on every side, and the caption is drawn in its top
    // text line.
    const QRectF frame = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    painter.setPen(Faded(colours.color(QPalette::Mid), 90));
    painter.setBrush(colours.color(QPalette::Base));
    painter.drawRoundedRect(frame, 4, 4);

    const QFontMetrics metrics = fontMetrics();
    const QRectF area = PlotArea();
    painter.setPen(text);
    painter.drawText(QRectF(frame.left(), frame.top() + 4, frame.width(), metrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_title);

    const QColor grid = Faded(text, 28);
    const QColor labels = Faded(text, 200);
    for (std::size_t i = 0; i < m_values.ticks.size(); ++i) {
        // Only y matters for a value tick, so the time is the axis start. The label box spans two
        // text heights centred on the grid line and ends 6 pixels left of the plot area.
        const double y = Place({m_times.first, m_values.ticks[i]}, area).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(labels);
        const QRectF box(frame.left(), y - metrics.height(), area.left() - frame.left() - 6,
                         2.0 * metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         m_valueLabels[static_cast<qsizetype>(i)]);
    }
    // A time label that would touch the one before it is left out; its grid line stays.
    double labelEnd = frame.left();
    for (std::size_t i = 0; i < m_times.ticks.size(); ++i) {
        // Only x matters for a time tick, so the value is the axis low.
        const double x = Place({m_times.ticks[i], m_values.low}, area).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString& label = m_timeLabels[static_cast<qsizetype>(i)];
        const double half = metrics.horizontalAdvance(label) / 2.0;
        const double start = std::max(frame.left() + 2, x - half);
        // A label is skipped if it would start less than 8 pixels after the last drawn label or
        // run past the frame's right edge. labelEnd moves only when a label is drawn.
        if (start < labelEnd + 8 || start + 2 * half > frame.right()) continue;
        painter.setPen(labels);
        painter.drawText(QRectF(start, area.bottom() + 4, 2 * half + 1, metrics.height()),
                         Qt::AlignCenter, label);
        labelEnd = start + 2 * half;
    }
    painter.setPen(Faded(text, 110));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());

    // The line breaks where a value is missing; what lies before the axis is clipped.
    painter.save();
    // The clip is widened by a dot radius plus one, so points on the area's border keep their full
    // circles.
    painter.setClipRect(
        area.adjusted(-kPointRadius - 1, -kPointRadius - 1, kPointRadius + 1, kPointRadius + 1));
    QPainterPath path;
    bool joined = false;
    for (const TrendPoint& point : m_points) {
        // A missing value ends the current run, so the next real point starts a new subpath with
        // moveTo.
        if (std::isnan(point.value)) {
            joined = false;
            continue;
        }
        const QPointF place = Place(point, area);
        if (joined) {
            path.lineTo(place);
        } else {
            path.moveTo(place);
        }
        joined = true;
    }
    painter.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // Dots are filled with the line colour, ringed in the base colour and drawn half a pixel
    // larger than kPointRadius. They skip the same points that PointText skips.
    painter.setPen(QPen(colours.color(QPalette::Base), 1));
    painter.setBrush(line);
    for (const TrendPoint& point : m_points) {
        if (std::isnan(point.value) || point.time < m_times.first) continue;
        painter.drawEllipse(Place(point, area), kPointRadius + 0.5, kPointRadius + 0.5);
    }
    painter.restore();
}
