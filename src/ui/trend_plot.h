#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "history/trend_axes.h"
#include "history/trend_data.h"

// One numeric figure's values over time: its caption, a value and a time axis with light grid
// lines, the line through its points and the points themselves, in the palette's colours.
// Hovering near a point shows its date and value.
class TrendPlot final : public QWidget {
    Q_OBJECT

  public:
    TrendPlot(const TrendSeries& series, HistoryTime from, HistoryTime now, QString title,
              QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const QString& Title() const { return m_title; }
    const TrendValueAxis& ValueAxis() const { return m_values; }
    const QStringList& TimeLabels() const { return m_timeLabels; }
    // The date and value of the point nearest `at` (within a few pixels), else empty.
    QString PointText(const QPoint& at) const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QRectF PlotArea() const;
    QPointF Place(const TrendPoint& point, const QRectF& area) const;

    std::vector<TrendPoint> m_points;
    QString m_title;
    TrendValueAxis m_values;
    TrendTimeAxis m_times;
    QStringList m_timeLabels;
    QStringList m_valueLabels;
};
