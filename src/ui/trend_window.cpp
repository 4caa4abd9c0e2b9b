/*
 * Builds one host's history window. The constructor lays out the host label, range choice, delete
 * button, a no-history label and a scroll area, then calls Reload. Reload reads the host's entries
 * from the store and builds the trend from the range start. It then replaces the scroll area's
 * content with a TrendPlot per series, a text-change table and a latest-source table, each only
 * when there is something to show. Changing the range reloads, and deleting asks first.
 * CentredPlace is a free helper for placing a window over another.
 */
#include "ui/trend_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <map>

#include "common/message_box.h"
#include "history/failure_source.h"
#include "history/history_store.h"
#include "history/trend_data.h"
#include "history/value_change.h"
#include "platform/qt_text.h"
#include "results/figure_columns.h"
#include "results/origin_text.h"
#include "ui/trend_plot.h"

namespace {

constexpr HistoryTime kDay = 86400;

// Uses the column's caption when the kind is a known figure column, else the kind itself.
QString FigureCaption(std::string_view kind) {
    const FigureColumn* column = FindFigureColumn(kind);
    return ToQString(Text(column == nullptr ? kind : column->caption));
}

QTableWidget* MakeTextChanges(const std::vector<TextChange>& changes) {
    auto* table = new QTableWidget(static_cast<int>(changes.size()), 3);
    table->setObjectName(QStringLiteral("TextChanges"));
    table->setHorizontalHeaderLabels({ToQString("日期"), ToQString("项目"), ToQString("值")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(changes.size()); ++row) {
        const TextChange& change = changes[static_cast<std::size_t>(row)];
        // The time too: a figure may change more than once a day.
        const QString when =
            QDateTime::fromSecsSinceEpoch(change.time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        table->setItem(row, 0, new QTableWidgetItem(when));
        table->setItem(row, 1, new QTableWidgetItem(FigureCaption(change.kind)));
        auto* value = new QTableWidgetItem(ToQString(change.value));
        // The full value is repeated as a tooltip because the last column may be too narrow for
        // it.
        value->setToolTip(value->text());
        table->setItem(row, 2, value);
    }
    table->resizeColumnToContents(0);
    table->setColumnWidth(1, 90);
    // Height grows with the rows up to 240 pixels. With 30-pixel rows, 3 changes ask for 30 + 90 =
    // 120, while 10 changes would ask for 330 but get 240. An empty list still reserves one row.
    table->setMinimumHeight(std::min(240, 30 + table->verticalHeader()->defaultSectionSize() *
                                                   std::max(1, static_cast<int>(changes.size()))));
    return table;
}

// Each figure's latest known source, in figure order; none when no value says where it came
// from.
QTableWidget* MakeSources(const std::vector<HistoryEntry>& entries) {
    // Keyed by kind; the pointers point into `entries`, which outlives this map.
    std::map<std::string, const HistoryEntry*> latest;
    for (const HistoryEntry& entry : entries) {
        if (entry.source.empty() || FailureOfSource(entry.source)) continue;
        const HistoryEntry*& kept = latest[entry.kind];
        // The newest lastSeen wins, and with `>=` a later entry in the list wins a tie.
        if (kept == nullptr || entry.lastSeen >= kept->lastSeen) kept = &entry;
    }
    std::vector<std::pair<QString, Text>> rows;
    // Rows follow kFigureKinds order rather than the map's key order. A kind whose stored origin
    // gives no description is left out.
    for (const FigureKind& figure : kFigureKinds) {
        const auto found = latest.find(std::string(figure.kind));
        if (found == latest.end()) continue;
        const Text text = StoredOriginDescription(found->second->source, found->second->estimate);
        if (!text.empty()) rows.emplace_back(FigureCaption(found->first), text);
    }
    // There is no table at all when nothing qualifies, and Reload then adds neither the table nor
    // its caption.
    if (rows.empty()) return nullptr;
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 2);
    table->setObjectName(QStringLiteral("Sources"));
    table->setHorizontalHeaderLabels({ToQString("项目"), ToQString("来源")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(rows[static_cast<std::size_t>(row)].first));
        table->setItem(row, 1,
                       new QTableWidgetItem(ToQString(rows[static_cast<std::size_t>(row)].second)));
    }
    table->setColumnWidth(0, 90);
    table->setMinimumHeight(30 + table->verticalHeader()->defaultSectionSize() *
                                     static_cast<int>(rows.size()));
    return table;
}

}  // namespace

// The centre is placed first, then clamped to the far edge and finally to the near edge, so a
// window larger than `available` keeps its top-left inside. For example, centre x 1900 with a
// 300-wide window gives 1750; with available x from 0 to 1919, that is clamped to 1920 - 300 =
// 1620.
QPoint CentredPlace(const QRect& over, const QSize& size, const QRect& available) {
    int x = over.center().x() - size.width() / 2;
    int y = over.center().y() - size.height() / 2;
    x = std::max(std::min(x, available.right() + 1 - size.width()), available.left());
    y = std::max(std::min(y, available.bottom() + 1 - size.height()), available.top());
    return {x, y};
}

TrendWindow::TrendWindow(HistoryStore& store, MessageBoxRoutine& box, Text host, Clock clock,
                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_store(store),
      m_box(box),
      m_host(std::move(host)),
      m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("TrendWindow"));
    // The window deletes itself when closed, so no pointer to it may be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ToQString(ConcatText({"趋势 - ", m_host})));
    resize(660, 600);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* hostLabel = new QLabel(ToQString(ConcatText({"网址：", m_host})));
    hostLabel->setTextFormat(Qt::PlainText);
    bar->addWidget(hostLabel, 1);
    bar->addWidget(new QLabel(ToQString("范围：")));
    m_range = new QComboBox;
    m_range->setObjectName(QStringLiteral("RangeChoice"));
    m_range->addItems({ToQString("近30天"), ToQString("近一年"), ToQString("全部")});
    bar->addWidget(m_range);
    m_delete = new QPushButton(ToQString("删除此网址的历史"));
    m_delete->setObjectName(QStringLiteral("DeleteHistoryButton"));
    bar->addWidget(m_delete);
    layout->addLayout(bar);

    m_noHistory =
        new QLabel(ToQString("这个网址还没有历史记录。查询过后，这里会画出各项数据的变化。"));
    m_noHistory->setObjectName(QStringLiteral("NoHistoryLabel"));
    m_noHistory->setAlignment(Qt::AlignCenter);
    m_noHistory->setWordWrap(true);
    layout->addWidget(m_noHistory, 1);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll, 1);

    // Connected before the first Reload, and every later range change rebuilds the content.
    connect(m_range, &QComboBox::currentIndexChanged, this, &TrendWindow::Reload);
    connect(m_delete, &QPushButton::clicked, this, &TrendWindow::AskToDelete);
    Reload();
}

HistoryTime TrendWindow::RangeStart() const {
    // The combo items are added in the enum's order, so the index converts directly. The range
    // counts back 30 or 365 days of 86400 seconds, while All starts at 0 and takes every entry.
    const HistoryTime now = m_clock ? m_clock() : static_cast<HistoryTime>(std::time(nullptr));
    switch (static_cast<Range>(m_range->currentIndex())) {
        case Range::Days30:
            return now - 30 * kDay;
        case Range::Year:
            return now - 365 * kDay;
        case Range::All:
            break;
    }
    return 0;
}

void TrendWindow::SetRange(Range range) {
    m_range->setCurrentIndex(static_cast<int>(range));
}

void TrendWindow::Reload() {
    const auto entries = m_store.HostHistory(m_host);
    const HistoryTime from = RangeStart();
    const TrendData trend = BuildTrend(entries, from);
    // Now is read again here for the time axis, separately from RangeStart.
    const HistoryTime now = m_clock ? m_clock() : static_cast<HistoryTime>(std::time(nullptr));

    // Keep the reader's place when new values arrive.
    const int scrolled = m_content != nullptr ? m_scroll->verticalScrollBar()->value() : 0;
    // A fresh content widget is built each time rather than updating the old one, and m_charts
    // counts the plots added.
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    m_charts = 0;
    for (const TrendSeries& series : trend.series) {
        column->addWidget(new TrendPlot(series, from, now, FigureCaption(series.kind)));
        ++m_charts;
    }
    if (!trend.textChanges.empty()) {
        auto* caption = new QLabel(ToQString("文字项的变化"));
        column->addWidget(caption);
        column->addWidget(MakeTextChanges(trend.textChanges));
    }
    if (QTableWidget* sources = MakeSources(entries)) {
        column->addWidget(new QLabel(ToQString("数据来源（最近一次）")));
        column->addWidget(sources);
    }
    column->addStretch(1);
    m_scroll->setWidget(m_content);  // deletes the previous content
    m_scroll->verticalScrollBar()->setValue(scrolled);

    const bool none = entries.empty();
    // These depend on whether the host has any entries at all, not on the range, so an empty range
    // still shows the scroll area.
    m_noHistory->setVisible(none);
    m_scroll->setVisible(!none);
    m_delete->setEnabled(!none);
    if (!none && m_charts == 0 && trend.textChanges.empty()) {
        // History exists, but not in the chosen range.
        column->insertWidget(0, new QLabel(ToQString("所选范围内没有记录。")));
    }
}

int TrendWindow::TextChangeCount() const {
    // Found by the object name that MakeTextChanges sets. The count is zero before any content or
    // when the range has no text changes.
    const auto* table = m_content != nullptr
                            ? m_content->findChild<QTableWidget*>(QStringLiteral("TextChanges"))
                            : nullptr;
    return table != nullptr ? table->rowCount() : 0;
}

bool TrendWindow::ShowsNoHistory() const {
    // isHidden reflects the explicit setVisible call even while the window itself is not shown,
    // unlike isVisible.
    return !m_noHistory->isHidden();
}

void TrendWindow::AskToDelete() {
    const Text question = ConcatText({"删除 ", m_host, " 的全部历史记录？此操作不能撤销。"});
    // Anything but OK, including a dismissed box, leaves the history untouched.
    if (m_box.Show(question, MessageBoxRoutine::kOkCancelInformation, "删除历史") !=
        MessageBoxRoutine::kResultOk) {
        return;
    }
    // The store deletes on its writer thread and then reports the host as written.
    m_store.DeleteHost(m_host);
}
