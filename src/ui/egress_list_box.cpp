/*
 * Lets the user edit the egress list as text, with passwords hidden in the box and restored from
 * the stored list when the values are read back. Each text change lists the lines the parser
 * refuses. Import replaces the text with a file's UTF-8 contents, up to a size limit. "检测代理"
 * parses the whole list, fills one table row per entry with placeholders and runs the check on
 * m_worker. Each result, and the end of the check, is queued to the GUI thread behind a hand-off
 * release and acquire on m_handOff; there ShowRow fills a row and CheckEnded joins the thread and
 * restores the controls.
 */
#include "ui/egress_list_box.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "common/visible_handoff.h"
#include "platform/qt_text.h"

namespace {

QString Caption(const char* text) {
    return ToQString(Text(text));
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* ProblemText(EgressProblem problem) {
    switch (problem) {
        case EgressProblem::kTooLong:
            return "太长";
        case EgressProblem::kTooMany:
            return "超过最多的条数";
        case EgressProblem::kUnknownForm:
            return "不认识的写法（应为 direct、bind:地址 或代理网址）";
        case EgressProblem::kBadScheme:
            return "不支持的代理类型（http、https、socks4a、socks5、socks5h）";
        case EgressProblem::kBadAddress:
            return "bind: 后面不是可用的地址或网卡名";
        case EgressProblem::kBadHost:
            return "代理的主机名不对";
        case EgressProblem::kBadPort:
            return "端口不对（1 到 65535）";
        case EgressProblem::kBadCredentials:
            return "用户名或密码的写法不对";
        case EgressProblem::kExtraParts:
            return "代理地址后面不能有路径或参数";
        case EgressProblem::kDuplicate:
            return "和前面的一条重复";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

const char* VerdictText(EgressCheckResult::Verdict verdict) {
    using Verdict = EgressCheckResult::Verdict;
    switch (verdict) {
        case Verdict::kNormal:
            return "正常";
        case Verdict::kVerification:
            return "验证页";
        case Verdict::kUnexpected:
            return "异常页面";
        case Verdict::kProxyRefused:
            return "代理要求密码";
        case Verdict::kNoAnswer:
            return "无应答";
    }
    return "";
}

// At most this many refused lines are listed; the rest are summed up in one line.
constexpr int kShownRefusals = 8;
// Columns 0 to 2 are entry, reachable and latency; the engines follow from this column in the
// order of kEngineColumns.
constexpr int kFirstEngineColumn = 3;
// The engines' columns, by the check's engine names.
constexpr const char* kEngineColumns[] = {"baidu", "sogou", "360"};

}  // namespace

EgressListBox::EgressListBox(std::string known, FileChooser chooseFile, IdentityCheck check,
                             QWidget* parent)
    : QGroupBox(Caption("出口（本机地址与代理）"), parent),
      m_known(std::move(known)),
      m_chooseFile(std::move(chooseFile)),
      m_check(std::move(check)) {
    setObjectName(QStringLiteral("EgressBox"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        Caption("每行一个：direct（本机）、bind:本机的另一个地址、或代理 http://、https://、"
                "socks4a://、socks5://、socks5h://（可带 用户名:密码@）。搜索引擎的请求轮流从"
                "这些出口发出，每个出口各自按间隔等待；代理能看到所查的网址。密码存入系统密钥环。"),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("EgressEdit"));
    m_edit->setPlaceholderText(
        QStringLiteral("direct\nbind:192.0.2.10\nsocks5://user:password@"
                       "proxy.example:1080"));
    // The box shows the stored list with its passwords hidden; Values later restores them from
    // m_known.
    m_edit->setPlainText(FromUtf8(HideEgressPasswords(m_known)));
    m_edit->setMinimumHeight(120);
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_edit);
    m_refusals = new QLabel(this);
    m_refusals->setObjectName(QStringLiteral("EgressRefusals"));
    m_refusals->setWordWrap(true);
    m_refusals->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_refusals->setTextFormat(Qt::PlainText);
    layout->addWidget(m_refusals);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("OverrideNote_EGRESS"));
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #a04000;"));
    m_note->hide();
    layout->addWidget(m_note);
    auto* buttons = new QHBoxLayout;
    m_import = new QPushButton(Caption("从文件导入..."), this);
    m_import->setObjectName(QStringLiteral("EgressImportButton"));
    m_checkButton = new QPushButton(Caption("检测代理"), this);
    m_checkButton->setObjectName(QStringLiteral("EgressCheckButton"));
    // Without a check function the button stays disabled for the box's whole life.
    m_checkButton->setEnabled(static_cast<bool>(m_check));
    buttons->addWidget(m_import);
    buttons->addWidget(m_checkButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Six columns: the three fixed ones plus one per engine in kEngineColumns, matching the six
    // header labels.
    m_table = new QTableWidget(0, kFirstEngineColumn + 3, this);
    m_table->setObjectName(QStringLiteral("EgressCheckTable"));
    m_table->setHorizontalHeaderLabels({Caption("出口"), Caption("可连接"), Caption("连接耗时"),
                                        Caption("百度"), Caption("搜狗"), Caption("360")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setMinimumWidth(480);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setMinimumHeight(180);
    m_table->hide();
    layout->addWidget(m_table);

    connect(m_edit, &QPlainTextEdit::textChanged, this, &EgressListBox::ShowRefusals);
    connect(m_import, &QPushButton::clicked, this, &EgressListBox::Import);
    connect(m_checkButton, &QPushButton::clicked, this, &EgressListBox::StartOrStopCheck);
    // Called once by hand so the label starts in step with the initial text, hidden when nothing
    // is refused.
    ShowRefusals();
}

EgressListBox::~EgressListBox() {
    // Waits for the worker, which uses this box's members, so it cannot run past the box.
    StopCheck();
}

// m_known is replaced so that Values and WholeList recover the passwords of the environment's
// list, not the stored one.
void EgressListBox::ShowOverride(const std::string& list, const QString& note) {
    m_known = list;
    m_edit->setPlainText(FromUtf8(HideEgressPasswords(list)));
    m_edit->setReadOnly(true);
    m_import->setEnabled(false);
    m_note->setText(note);
    m_note->show();
}

SplitEgressList EgressListBox::Values() const {
    // The text is trimmed first, so leading or trailing blank lines and spaces are not kept.
    return SplitEgressPasswords(m_edit->toPlainText().trimmed().toStdString(), m_known);
}

std::string EgressListBox::WholeList() const {
    const SplitEgressList split = Values();
    return JoinEgressPasswords(split.list, split.passwords);
}

void EgressListBox::ShowRefusals() {
    // This parses the text as shown, with passwords hidden, so the refusals match the lines the
    // user sees.
    const EgressList list = ParseEgressList(m_edit->toPlainText().toStdString());
    QString text;
    int shown = 0;
    for (const EgressRefusal& refusal : list.refused) {
        // The check runs before the increment, so the summary replaces the ninth listed line. With
        // 10 refusals, lines one to eight are listed, then "……还有 2 行不能用", and shown ends at 9. The
        // closing sentence below is then skipped; with exactly 8 refusals it is added.
        if (shown++ == kShownRefusals) {
            text += Caption("……还有 ") + QString::number(list.refused.size() - kShownRefusals) +
                    Caption(" 行不能用");
            break;
        }
        text += Caption("第 ") + QString::number(refusal.line) + Caption(" 行：") +
                Caption(ProblemText(refusal.problem)) + QStringLiteral("  ") +
                FromUtf8(refusal.shown) + QLatin1Char('\n');
    }
    if (!list.refused.empty() && shown <= kShownRefusals) {
        text += Caption("这些行不会使用，其余的照常使用。");
    }
    m_refusals->setText(text);
    m_refusals->setVisible(!text.isEmpty());
}

void EgressListBox::Import() {
    // A missing chooser counts as no file picked.
    const QString path = m_chooseFile ? m_chooseFile(this) : QString();
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_refusals->setText(Caption("无法读取 ") + path);
        m_refusals->show();
        return;
    }
    constexpr auto kLargest = static_cast<qint64>(kLargestEgressText);
    // Reading one byte past the limit is enough to tell an oversize file from one exactly at the
    // limit, without reading all of it.
    const QByteArray bytes = file.read(kLargest + 1);
    if (bytes.size() > kLargest) {
        m_refusals->setText(path + Caption(" 太大（超过 1 MiB），没有导入。"));
        m_refusals->show();
        return;
    }
    // Setting the text fires textChanged, so the refusals are recomputed for the imported lines.
    m_edit->setPlainText(QString::fromUtf8(bytes));
}

void EgressListBox::StartOrStopCheck() {
    // A second press while the check runs only asks it to stop; the button stays disabled until
    // CheckEnded re-enables it.
    if (m_worker.joinable()) {
        m_cancel = true;
        m_checkButton->setEnabled(false);
        return;
    }
    // The check gets the full list with the passwords put back, not the hidden text from the box.
    EgressList list = ParseEgressList(WholeList());
    // An empty list is the machine's own address alone.
    if (list.entries.empty()) list.entries.emplace_back();
    m_table->setRowCount(static_cast<int>(list.entries.size()));
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto& entry = list.entries[static_cast<std::size_t>(row)];
        m_table->setItem(row, 0, new QTableWidgetItem(FromUtf8(entry.DisplayName())));
        for (int column = 1; column < m_table->columnCount(); ++column) {
            // Every result cell starts as "检测中"; CheckEnded turns the ones still showing it into
            // "未检测".
            m_table->setItem(row, column, new QTableWidgetItem(Caption("检测中")));
        }
    }
    m_table->show();
    m_checkButton->setText(Caption("停止检测"));
    // The list is locked while the check runs so the rows keep matching the text.
    m_edit->setReadOnly(true);
    m_cancel = false;
    // The check function is copied and the entries are moved into the thread, so it does not read
    // m_check or the table. Only m_cancel, m_handOff and the queued calls link the two threads.
    m_worker = std::thread([this, check = m_check, entries = std::move(list.entries)] {
        check(entries, m_cancel, [this](const EgressCheckResult& row) {
            HandOffRelease(&m_handOff);
            QMetaObject::invokeMethod(
                this,
                [this, row] {
                    HandOffAcquire(&m_handOff);
                    ShowRow(row);
                },
                Qt::QueuedConnection);
        });
        // Posted after the check returns, so CheckEnded always runs after the last ShowRow. By
        // then the thread has only to finish, so its join there is short.
        HandOffRelease(&m_handOff);
        QMetaObject::invokeMethod(
            this,
            [this] {
                HandOffAcquire(&m_handOff);
                CheckEnded();
            },
            Qt::QueuedConnection);
    });
}

void EgressListBox::ShowRow(const EgressCheckResult& row) {
    const int at = static_cast<int>(row.index);
    // Results whose index is outside the current rows are dropped.
    if (at < 0 || at >= m_table->rowCount()) return;
    const auto put = [this, at](int column, const QString& text) {
        m_table->item(at, column)->setText(text);
    };
    put(1, Caption(row.reachable ? "是" : "否"));
    put(2, row.connectLatency ? QString::number(row.connectLatency->count()) + QStringLiteral(" ms")
                              : QStringLiteral("-"));
    for (int column = kFirstEngineColumn; column < m_table->columnCount(); ++column) {
        // Engines the result does not mention keep "-". Engine names not in kEngineColumns fill no
        // column.
        put(column, QStringLiteral("-"));
    }
    for (const EgressCheckResult::EngineResult& engine : row.engines) {
        for (int i = 0; i < static_cast<int>(std::size(kEngineColumns)); ++i) {
            if (engine.engine == kEngineColumns[i]) {
                put(kFirstEngineColumn + i, Caption(VerdictText(engine.verdict)));
            }
        }
    }
}

void EgressListBox::CheckEnded() {
    // Joining here lets a later press start a new thread in m_worker.
    if (m_worker.joinable()) m_worker.join();
    // Rows the check did not reach (stopped) say so.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        for (int column = 1; column < m_table->columnCount(); ++column) {
            QTableWidgetItem* item = m_table->item(row, column);
            if (item->text() == Caption("检测中")) item->setText(Caption("未检测"));
        }
    }
    m_checkButton->setText(Caption("检测代理"));
    m_checkButton->setEnabled(true);
    // The box stays read-only only while the override note is shown.
    m_edit->setReadOnly(m_note->isVisibleTo(this));
}

void EgressListBox::StopCheck() {
    // Does nothing when no check is running; otherwise it raises the flag and blocks until the
    // check function returns.
    if (!m_worker.joinable()) return;
    m_cancel = true;
    m_worker.join();
}
